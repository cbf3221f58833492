// SPDX-License-Identifier: MIT
// Which way a program reaches its module: through lumetrad, or by opening it itself. The one
// rule for lumetractl, the window and the exporter.
#pragma once

#include <optional>
#include <string>

#include "clock.h"
#include "daemon_module_connection.h"

namespace lumetra {

// The socket a client tries: LUMETRA_SOCKET when it names one, else the default place.
struct DaemonSocket {
    std::string path;
    bool named = false;  // LUMETRA_SOCKET chose it: its failure is told, not passed over
};
DaemonSocket ChosenDaemonSocket();

// Through lumetrad when LUMETRA_SOCKET names its socket, or when the default socket is there
// and serves `module`; nothing when the module is to be opened directly (`direct`, no socket,
// or a default socket that does not serve it). A named socket that fails gives its problem.
std::optional<Opened> OpenThroughDaemon(const lumetrad::ModuleName& module, bool direct, Capabilities offered,
                                        Clock& clock = SystemClock(), DaemonReads reads = DaemonReads::LastPoll);

// The module as the command line names it: a board's instance, or a serial port.
lumetrad::ModuleName BoardModule(int board, int instance);
lumetrad::ModuleName SerialModule(const std::string& port);

}  // namespace lumetra
