// SPDX-License-Identifier: MIT
// The events one poll of a module makes: what it read compared with what was known before.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "board_events.h"
#include "daemon_events.h"

namespace lumetra::lumetrad {

// The module's reads as a poll left them.
struct PolledReads {
    const ModuleRecords& records;
    const std::array<bool, kReadCount>& known;  // which reads hold a value read from the module
};

// What changed from `before` to `after` in the reads `after` has and `before` had: the port
// state, the grandmaster's identity, the clock classes, settings that lumetrad did not write
// ("by another program": a write through lumetrad already is in `before`), and one "changed"
// event per read whose values moved. Every event has `time`.
std::vector<ModuleEvent> PollChanges(const ModuleName& module, const PolledReads& before, const PolledReads& after,
                                     const std::string& time);

// The board's states that changed (synchronised, holdover, free-run, references), worded as
// the viewer's event log decides them.
std::vector<ModuleEvent> BoardStateChanges(const ModuleName& module, const WatchedStates& before,
                                           const WatchedStates& after, const std::string& time);

// A write carried out through lumetrad: the write's fields before and after, and by whom.
ModuleEvent SettingsWritten(const ModuleName& module, WriteId write, const ModuleRecords& before,
                            const ModuleRecords& after, const std::string& user, const std::string& program,
                            const std::string& time);

}  // namespace lumetra::lumetrad
