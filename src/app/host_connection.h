// SPDX-License-Identifier: MIT
// The window's way to a module of another host: that host's lumetrad through ssh, which may
// never ask for a password (nobody would see the prompt), so keys and the agent only.
#pragma once

#include <optional>
#include <string>

#include "clock.h"
#include "connection_dialog.h"
#include "daemon_protocol.h"
#include "module_connection.h"

namespace lumetra::ui {

// A module in the words of the choice's module field: "0-1" for board 0's instance 1, the
// port's path for a serial module.
std::string HostModuleWords(const lumetrad::ModuleName& module);
// The module those words name: "N" or "N-M" a board's instance, anything else a serial port;
// nothing for empty words or numbers out of range.
std::optional<lumetrad::ModuleName> HostModuleFromWords(const std::string& words);
// Why the choice's host and module cannot be used; empty when they can.
std::string HostChoiceRefusal(const std::string& host, const std::string& module);
// The modules `host`'s lumetrad serves.
ConnectionDialog::HostModules ListHostModules(const std::string& host, Clock& clock = SystemClock());
// Opens `module` of `host`'s lumetrad.
Opened OpenOnHost(const std::string& host, const lumetrad::ModuleName& module, Clock& clock);

}  // namespace lumetra::ui
