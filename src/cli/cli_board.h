// "board ...": the board's clock and state, events, reference table, image update and reset.
#pragma once

#include <string>

#include "cli_connection.h"
#include "clock.h"

namespace lumetra::cli {

// Serial mode waits up to 1.5 s for the module's next time-of-day report.
int BoardStatus(const Connection& c, bool json);
// Prints the latest event of each kind, then (follow) every change as it happens, opening the
// board again when its connection is lost. JSON: one object per line with a timestamp.
int BoardEvents(const Connection& c, bool follow, bool json, Clock& clock);
int BoardRefs(const Connection& c, bool json);
int BoardRefsAdd(const Connection& c, const std::string& time, const std::string& pps,
                 const std::string& priority, Clock& clock);
int BoardRefsRemove(const Connection& c, int index, Clock& clock);
// Sends both images and waits, at most `timeout` in all, until the board has programmed them;
// then checks that the board shows each file's version. Ctrl-C ends it at any step.
int BoardUpdate(const Connection& c, const std::string& fpgaFile, const std::string& firmwareFile,
                Clock::Ms timeout, Clock& clock);
int BoardReset(const Connection& c, Clock& clock);

// Stops --follow loops (SIGINT, SIGTERM).
void InstallStopHandlers();

}  // namespace lumetra::cli
