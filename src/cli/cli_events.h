// SPDX-License-Identifier: MIT
// "lumetractl events": follows lumetrad's events as lines, for people or (--json) scripts.
#pragma once

#include <optional>
#include <string>

#include "clock.h"
#include "daemon_protocol.h"

namespace lumetra::cli {

struct EventsOptions {
    std::optional<lumetrad::ModuleName> module;  // the one module to follow; every one served when empty
    bool values = false;                         // changed values too, not only state events
    long long count = 0;                         // events before it ends; 0: until interrupted
    std::optional<double> durationSeconds;       // how long to follow; none: until interrupted
    bool direct = false;                         // --direct was given: there is nobody to ask
    std::string host;                            // --host: that host's lumetrad, through ssh
};

// Follows the events of lumetrad at LUMETRA_SOCKET (or the default socket, or another host's
// through ssh with --host), connecting again
// every second when lumetrad goes away, and says so on standard error.
int Events(const EventsOptions& options, bool json, Clock& clock);

}  // namespace lumetra::cli
