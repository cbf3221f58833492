// SPDX-License-Identifier: MIT
// lumetrad's pushed lines: after a "watch" request the daemon sends, without an id, one
// "event" line for every state change it sees at a poll and for every write it carried out:
//   port_state, sync_state, holdover_state, free_run_state, holdover_entry, time_reference,
//   pps_reference, grandmaster, clock_class, module_lost, module_back, settings,
// and, where the watch asked for values, one "changed" line per read whose values moved.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "daemon_protocol.h"

namespace lumetra::lumetrad {

struct ModuleEvent {
    std::string kind;            // "sync_state", "changed", ...
    std::string time;            // the host's UTC time it was seen: "2026-12-18T12:52:22.123Z"
    ModuleName module;
    nlohmann::json before, after;  // the value before and after (null where there is none)
    std::optional<ReadId> read;    // changed, settings, clock_class: the read it was seen in
    nlohmann::json values;         // changed: every value of the read now
    // settings: who made the change through lumetrad ({"user": ..., "program": ...}); null
    // when the change was seen at a poll and lumetrad did not make it: another program did.
    nlohmann::json by;
};

// The host's UTC time now, as events carry it.
std::string EventTimeNow();
// "0-0" for board 0 instance 0, the port's path for a serial module.
std::string ModuleLabel(const ModuleName& module);

std::string EventLine(const ModuleEvent& event);
// An event line read back; nothing for a line that is not an event (a reply) or is malformed.
std::optional<ModuleEvent> ParseEventLine(std::string_view line);
// Whether `line` is a pushed event line rather than a reply.
bool IsEventLine(std::string_view line);
// The event for people, one line: "2026-12-18 12:52:22.123 0-0 synchronised: Yes -> No".
std::string EventText(const ModuleEvent& event);

}  // namespace lumetra::lumetrad
