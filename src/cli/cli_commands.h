// SPDX-License-Identifier: MIT
// The module commands without a record (reset, reinit, save, ack) and the list of ports.
#pragma once

#include <string>

#include "cli_connection.h"
#include "clock.h"

namespace lumetra::cli {

// The words `reset` takes: cold, hot, factory.
bool IsResetWord(const std::string& word);

// "reset WORD", "reinit", "save" (then waits `settleMs`) or "ack"; `what` is the subcommand as
// typed ("reset cold"). Prints the confirmation or, for JSON, {"command", "done", "message",
// "errors"}; returns 0 or 1.
int RunModuleCommand(const Connection& c, const std::string& what, bool json, int settleMs, Clock& clock);

// The serial ports, one a line or {"ports": [...]}.
int Ports(bool json);

}  // namespace lumetra::cli
