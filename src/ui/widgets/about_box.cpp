// SPDX-License-Identifier: MIT
// AboutBox: icon, name, credit line and OK.
#include "about_box.h"

#include <QLabel>
#include <QPushButton>

#include "control_id.h"
#include "control_ids.h"
#include "dialog_units.h"
#include "lumetra_version.h"
#include "pictures.h"

namespace lumetra::ui {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Lumetra"));
    const DialogUnits du = AdoptOwnerFont(*this);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(32, 32));
    icon->setGeometry(QRect(du.Rect({14, 14, 0, 0}).topLeft(), QSize(32, 32)));
    auto* name = new QLabel(QStringLiteral("Lumetra %1").arg(QStringLiteral(LUMETRA_VERSION)), this);
    name->setGeometry(du.Rect({42, 14, 186, 8}));
    // The credit line is longer than its line in the classic box; it gets the box's width.
    auto* credit =
        new QLabel(QStringLiteral("PTP module information for Horix timing boards"), this);
    credit->setGeometry(du.Rect({42, 26, 212, 8}));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(du.Rect({108, 54, 50, 14}));
    SetControlId(ok, dialog_controls::kOk);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    FixSizeInDialogUnits(*this, 262, 82);
}

}  // namespace lumetra::ui
