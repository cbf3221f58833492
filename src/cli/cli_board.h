// SPDX-License-Identifier: MIT
// "board ...": the board's clock and state, events, reference table, image update and reset.
#pragma once

#include <string>

#include "cli_connection.h"
#include "clock.h"
#include "horix.h"

namespace lumetra::cli {

// Serial mode waits up to 1.5 s for the module's next time-of-day report; what only the board
// can tell is then null (JSON) or ERR (text) without failing the command.
int BoardStatus(const Connection& c, bool json);
// Prints the latest event of each kind (JSON: one document), then (follow) every change as it
// happens, opening the board again when its connection is lost (JSON: one object per line with
// a timestamp). `polls` ends the following after that many polls (0: until interrupted).
int BoardEvents(const Connection& c, bool follow, long long polls, bool json, Clock& clock);
int BoardRefs(const Connection& c, bool json);
int BoardRefsAdd(const Connection& c, const HORIX_RS_EntryObj& entry, bool json, Clock& clock);
int BoardRefsRemove(const Connection& c, int index, bool json, Clock& clock);
// Sends both images and waits, at most `timeout` in all, until the board has programmed them;
// then checks that the board shows each file's version. Ctrl-C ends it at any step.
int BoardUpdate(const Connection& c, const std::string& fpgaFile, const std::string& firmwareFile,
                Clock::Ms timeout, bool json, Clock& clock);
int BoardReset(const Connection& c, bool json, Clock& clock);

// Stops --follow loops (SIGINT, SIGTERM).
void InstallStopHandlers();
// Whether SIGINT or SIGTERM came since InstallStopHandlers.
bool StopRequested();

}  // namespace lumetra::cli
