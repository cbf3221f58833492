// SPDX-License-Identifier: MIT
// The seams every window of the desktop program takes: modal runs, notices, time and timers.
#pragma once

#include "clock.h"
#include "modal_runner.h"
#include "notifier.h"
#include "timer_host.h"

namespace lumetra::ui {

// None of the pointers may be null; the objects must outlive the windows that use them.
struct UiSeams {
    ModalRunner* runner;
    Notifier* notifier;
    Clock* clock;
    TimerHostFactory timers;
};

// The program's seams: QDialog::exec, message boxes, the system clock and Qt timers.
UiSeams DefaultSeams();

}  // namespace lumetra::ui
