// SPDX-License-Identifier: MIT
// The question asked before a command that cannot be taken back (resets, re-initialise, a
// removed reference): it says what will happen, and only its action button goes on.
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>

#include "modal_runner.h"

namespace lumetra::ui {

struct Confirmation {
    QString title;   // the command's own caption ("Reset PTP Factory")
    QString text;    // what will happen, in words
    QString action;  // the button that goes on ("Factory Reset"); Cancel is the other one
    bool cancelByDefault = false;  // Enter cancels: for what is hardest to repair
};

// Asks through `runner`, so tests script the answer; true only when the action button was
// chosen (QMessageBox::Yes). Escape and the close box cancel.
inline bool AskFirst(QWidget* parent, ModalRunner& runner, const Confirmation& c) {
    QMessageBox box(QMessageBox::Warning, c.title, c.text, QMessageBox::Yes | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Yes)->setText(c.action);
    box.setDefaultButton(c.cancelByDefault ? QMessageBox::Cancel : QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    return runner.Run(box) == QMessageBox::Yes;
}

}  // namespace lumetra::ui
