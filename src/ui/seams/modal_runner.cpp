// SPDX-License-Identifier: MIT
// Modal runners: QDialog::exec for the program, a script for tests.
#include "modal_runner.h"

#include <QDialog>

namespace lumetra::ui {

int ExecRunner::Run(QDialog& dialog) { return dialog.exec(); }

int ScriptedRunner::Run(QDialog& dialog) {
    ++runs_;
    // Showing runs the dialog's own start, as exec would, so the script sees it filled.
    dialog.show();
    const int result = script_ ? script_(dialog) : static_cast<int>(QDialog::Rejected);
    dialog.hide();
    return result;
}

}  // namespace lumetra::ui
