// Control ids on widgets.
#include "control_id.h"

#include <QVariant>

namespace lumetra::ui {

namespace {
constexpr const char* kIdProperty = "controlId";
}

// The id is kept twice: as a property for ControlIdOf and in the object name, so id 7 becomes
// "ctl7", which FindControl searches for.
void SetControlId(QWidget* w, int id) {
    w->setProperty(kIdProperty, id);
    w->setObjectName(QStringLiteral("ctl%1").arg(id));
}

// A null widget or one never given an id yields 0.
int ControlIdOf(const QWidget* w) { return w ? w->property(kIdProperty).toInt() : 0; }

QWidget* FindControl(const QWidget* root, int id) {
    return root ? root->findChild<QWidget*>(QStringLiteral("ctl%1").arg(id)) : nullptr;
}

}  // namespace lumetra::ui
