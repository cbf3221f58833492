// CAboutDlg: icon, name, credit line and OK.
#include "about_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "control_id.h"
#include "pictures.h"

// Builds the whole dialog once, as a fixed grid with the icon on the left, two lines of text
// beside it and a centred OK button below, which closes the dialog as accepted.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Lumetra"));
    auto* icon = new QLabel(this);
    icon->setPixmap(lumetra::ui::AppIcon().pixmap(32, 32));
    auto* name = new QLabel(QStringLiteral("Lumetra"), this);
    auto* credit =
        new QLabel(QStringLiteral("PTP module information for Horix timing boards"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    lumetra::ui::SetControlId(ok, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    // Spans both text rows, so the icon's height does not stretch the name's row alone.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(name, 0, 1);
    grid->addWidget(credit, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    // Spans both columns, so the equal stretches centre OK across the dialog.
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setHorizontalSpacing(14);
    // Ties the dialog to its size hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}
