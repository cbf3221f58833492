// SPDX-License-Identifier: MIT
// The main window's command buttons: modify flows, resets, save to ROM, re-initialise, ack.
#pragma once

#include "module_connection.h"

namespace lumetra::ui {

class MainWindow;

// Plugs a handler into every command button of `window` (the hidden ones too). The handlers
// use the window's target, channel and seams; `window` must outlive its handlers' runs.
void InstallMainCommands(MainWindow& window);

// Modify flow of button `commandId` (one of the "Modify" buttons of main_controls): defaults,
// the read, the editor, the write after OK, the 2000 ms wait, the group's refresh. Returns false, doing nothing, for any other id.
bool RunModify(MainWindow& window, int commandId);

// Each command runs on the connection's worker and goes on from its result; a click while a
// command runs is ignored, and nothing is shown or sent once the window is going.
// Reset of the PTP module: cold, hot or factory.
void RunReset(MainWindow& window, ModuleCommand kind);
// "Save Settings to ROM".
void RunSaveToRom(MainWindow& window);
// "Reinit PTP Module".
void RunReinit(MainWindow& window);
// "Send PTP Port State Ack": where the connection can, nothing shown.
void RunAckPortState(MainWindow& window);

}  // namespace lumetra::ui
