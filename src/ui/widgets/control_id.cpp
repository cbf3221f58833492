// SPDX-License-Identifier: MIT
// Control ids on widgets.
#include "control_id.h"

#include <QVariant>

namespace lumetra::ui {

namespace {
constexpr const char* kIdProperty = "controlId";
}

void SetControlId(QWidget* w, int id) {
    w->setProperty(kIdProperty, id);
    w->setObjectName(QStringLiteral("ctl%1").arg(id));
}

int ControlIdOf(const QWidget* w) { return w ? w->property(kIdProperty).toInt() : 0; }

QWidget* FindControl(const QWidget* root, int id) {
    if (!root) return nullptr;
    // Windows owned by this one (the viewer beside the main window, a dialog of the viewer)
    // use the same ids for their own controls: only a control of root's own window counts.
    const QWidget* window = root->window();
    for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("ctl%1").arg(id))) {
        if (w->window() == window) return w;
    }
    return nullptr;
}

}  // namespace lumetra::ui
