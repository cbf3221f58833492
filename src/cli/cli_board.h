// "board ...": the board's clock and state, events, reference table, image update and reset.
#pragma once

#include <string>

#include "cli_connection.h"
#include "clock.h"

namespace lumetra::cli {

int BoardStatus(const Connection& c, bool json);
// Prints the latest event of each kind, then (follow) every change as it happens.
int BoardEvents(const Connection& c, bool follow, Clock& clock);
int BoardRefs(const Connection& c);
int BoardRefsAdd(const Connection& c, const std::string& time, const std::string& pps,
                 const std::string& priority, Clock& clock);
int BoardRefsRemove(const Connection& c, int index, Clock& clock);
int BoardUpdate(const Connection& c, const std::string& fpgaFile, const std::string& firmwareFile,
                Clock& clock);
int BoardReset(const Connection& c, Clock& clock);

// Stops --follow loops (SIGINT, SIGTERM).
void InstallStopHandlers();

}  // namespace lumetra::cli
