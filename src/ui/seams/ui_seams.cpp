// SPDX-License-Identifier: MIT
// The program's default seams.
#include "ui_seams.h"

#include "message_box_notifier.h"

namespace lumetra::ui {

UiSeams DefaultSeams() {
    static ExecRunner runner;
    static MessageBoxNotifier notifier;
    return UiSeams{&runner, &notifier, &SystemClock(), QtTimers()};
}

}  // namespace lumetra::ui
