// SPDX-License-Identifier: MIT
// The board's status events: the time stamps of the watched event kinds, compared between
// reads. One watcher serves the viewer's event log and `lumetractl board events`; the exporter
// counts changes of the same stamps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "horix.h"
#include "module_connection.h"

namespace lumetra {

// The watched event kinds (HORIX_EVENT_*), in the order in which they are examined and logged.
// The board's event 2 is not watched.
inline constexpr std::array<uint32_t, 5> kWatchedEvents{HORIX_EVENT_TIME_REF, HORIX_EVENT_PPS_REF,
                                                       HORIX_EVENT_SYNC, HORIX_EVENT_HOLDOVER,
                                                       HORIX_EVENT_HOLDOVER_ENTRY};

// The last time stamp of each watched event kind, in the order of kWatchedEvents.
using EventStamps = std::array<HORIX_TimeObj, kWatchedEvents.size()>;

// Reads the stamps in order into `stamps`, stopping at the first read that fails: the stamps
// read before it hold their new value, the others are untouched. Unsupported without the
// board's calls.
Outcome ReadEventStamps(ModuleConnection& c, EventStamps& stamps);
// Whether two stamps are the same moment, the sub-second part included.
bool SameStamp(const HORIX_TimeObj& a, const HORIX_TimeObj& b);

// One change of a board event timestamp: which event, the board's own time of it, and what
// the state or reference became (read when the change was seen).
struct BoardEvent {
    uint32_t event = 0;        // the board's event number (HORIX_EVENT_*)
    const char* key = "";      // "time_reference", "pps_reference", "sync_state", ...
    const char* what = "";     // "Time reference changed", ...
    HORIX_TimeObj time{};      // the board's time of the event
    std::optional<std::string> reference;  // time or PPS reference events: the new reference
    std::optional<bool> state;             // state events: the new state
    bool detailFailed = false;             // the follow-up read failed

    // The viewer's log line: "2025/123 12:34:56 : Time reference changed -> GPS".
    std::string Line() const;
};

// An event record of the board's event number `event` with its key and words, and nothing else.
BoardEvent BoardEventOf(uint32_t event);

// Watches the board's event timestamps and turns each change into an event record.
class EventWatcher {
public:
    EventWatcher() = default;
    // Goes on from a baseline another watcher left (one that watches for someone elsewhere).
    explicit EventWatcher(const EventStamps& baseline) : baseline_(baseline) {}
    const EventStamps& Baseline() const { return baseline_; }
    // Reads the timestamps as the new baseline, stopping at the first failed read.
    void LoadBaseline(ModuleConnection& c);
    // Reads all five; if any fails nothing happens and that read's outcome is returned.
    // Otherwise one record per changed kind, in table order, and the baseline follows.
    Outcome TickEvents(ModuleConnection& c, std::vector<BoardEvent>& events);

private:
    EventStamps baseline_{};
};

// The board's states that the viewer's event log follows, as read; a state whose read failed
// (or a connection without the board's calls) leaves it empty.
struct WatchedStates {
    std::optional<std::string> timeRef, ppsRef;
    std::optional<bool> freeRun, sync, holdover;
};
WatchedStates ReadWatchedStates(ModuleConnection& c);

// What changed from `before` to `after`, as events without their time: one for each state read
// both times that differs, in the order time reference, PPS reference, free-run, sync,
// holdover, then "Entry into holdover" where holdover went from No to Yes.
std::vector<BoardEvent> StateChanges(const WatchedStates& before, const WatchedStates& after);
// Takes every state `fresh` has into `known`; a state that could not be read keeps the one
// last known.
void KeepKnownStates(WatchedStates& known, const WatchedStates& fresh);

// Follows the board's states for the viewer's event log. An event is logged only when a state
// read differs from the one read before it: a board reset or a restart of the board's service
// moves the event time stamps without changing any state, and logs nothing.
class StateWatcher {
public:
    // Reads the states as the baseline; those not read are taken from the next tick on.
    void LoadBaseline(ModuleConnection& c);
    // The events since the last read, each at the board's time stamp of its kind (the board's
    // clock where that cannot be read). The states read become the baseline; a state that
    // could not be read keeps the one last known.
    std::vector<BoardEvent> TickEvents(ModuleConnection& c);
    // The same as log lines.
    std::vector<std::string> Tick(ModuleConnection& c);

private:
    WatchedStates known_;
};

// A log line for something done to the board ("Board reset"), at the board's clock, or at the
// host's UTC clock when the board's cannot be read.
std::string ActionLine(ModuleConnection& c, const std::string& what);

}  // namespace lumetra
