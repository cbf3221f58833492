// SPDX-License-Identifier: MIT
// Event time stamps, their comparison and the event log lines.
#include "board_events.h"

#include <cstdio>
#include <iterator>

#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

// One watched event kind: its key and line, and the follow-up read that gives its detail.
struct EventKind {
    uint32_t event;
    const char* key;
    const char* what;
    bool (*detail)(HORIX_BoardObj*, BoardEvent&);  // false: the read failed; null: none
};

bool TimeRefDetail(HORIX_BoardObj* b, BoardEvent& e) {
    HORIX_SS_RefObj r{};
    if (HORIX_SS_getRef(b, &r) != HORIX_OK) return false;
    e.reference = FieldString(r.timeRef, sizeof r.timeRef);
    return true;
}
bool PpsRefDetail(HORIX_BoardObj* b, BoardEvent& e) {
    HORIX_SS_RefObj r{};
    if (HORIX_SS_getRef(b, &r) != HORIX_OK) return false;
    e.reference = FieldString(r.ppsRef, sizeof r.ppsRef);
    return true;
}
bool StateDetail(HORIX_BoardObj* b, BoardEvent& e, int (*read)(HORIX_BoardObj*, uint32_t*)) {
    uint32_t v = 0;
    if (read(b, &v) != HORIX_OK) return false;
    e.state = v != 0;
    return true;
}
bool SyncDetail(HORIX_BoardObj* b, BoardEvent& e) { return StateDetail(b, e, HORIX_SS_getSync); }
bool HoldoverDetail(HORIX_BoardObj* b, BoardEvent& e) { return StateDetail(b, e, HORIX_SS_getHoldover); }

constexpr EventKind kEventKinds[] = {
    {HORIX_EVENT_TIME_REF, "time_reference", "Time reference changed", TimeRefDetail},
    {HORIX_EVENT_PPS_REF, "pps_reference", "PPS reference changed", PpsRefDetail},
    {HORIX_EVENT_SYNC, "sync_state", "Sync State changed", SyncDetail},
    {HORIX_EVENT_HOLDOVER, "holdover_state", "Holdover state changed", HoldoverDetail},
    {HORIX_EVENT_HOLDOVER_ENTRY, "holdover_entry", "Entry into holdover", nullptr},
};
static_assert(std::size(kEventKinds) == kWatchedEvents.size());

constexpr bool KindsInWatchOrder() {
    for (std::size_t i = 0; i < kWatchedEvents.size(); ++i)
        if (kEventKinds[i].event != kWatchedEvents[i]) return false;
    return true;
}
static_assert(KindsInWatchOrder(), "each event kind's row stands where its stamp is read");

}  // namespace

Outcome ReadEventStamps(ModuleConnection& c, EventStamps& stamps) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the board's events (board only)");
    for (std::size_t i = 0; i < kWatchedEvents.size(); ++i)
        if (const int rc = HORIX_SS_getTimestamp(board->board, kWatchedEvents[i], &stamps[i]); rc != HORIX_OK)
            return Outcome::Failed(Transport::Board, "HORIX_SS_getTimestamp", rc);
    return Outcome::Done(Transport::Board);
}

bool SameStamp(const HORIX_TimeObj& a, const HORIX_TimeObj& b) {
    return a.year == b.year && a.dayOfYear == b.dayOfYear && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.subSecond == b.subSecond;
}

std::string BoardEvent::Line() const {
    char buf[255];
    std::snprintf(buf, sizeof buf, "%04d/%03d %02d:%02d:%02d : %s", static_cast<int>(time.year),
                  static_cast<int>(time.dayOfYear), static_cast<int>(time.hour),
                  static_cast<int>(time.minute), static_cast<int>(time.second), what);
    std::string line = buf;
    if (reference) line += " -> " + *reference;
    if (state) line += std::string(" -> State ") + FlagText(*state ? 1 : 0);
    return line;
}

void EventWatcher::LoadBaseline(ModuleConnection& c) {
    // Read straight into the baseline: the stamps read before a failure are kept.
    ReadEventStamps(c, baseline_);
}

Outcome EventWatcher::TickEvents(ModuleConnection& c, std::vector<BoardEvent>& events) {
    events.clear();
    EventStamps fresh{};
    if (const Outcome o = ReadEventStamps(c, fresh); !o) return o;
    const std::optional<BoardAccess> board = c.Board();
    for (std::size_t i = 0; i < kWatchedEvents.size(); ++i) {
        if (SameStamp(fresh[i], baseline_[i])) continue;
        const EventKind& kind = kEventKinds[i];
        BoardEvent e;
        e.event = kind.event;
        e.key = kind.key;
        e.what = kind.what;
        e.time = fresh[i];
        if (kind.detail != nullptr) e.detailFailed = !kind.detail(board->board, e);
        events.push_back(std::move(e));
        baseline_[i] = fresh[i];
    }
    return Outcome::Done(Transport::Board);
}

std::vector<std::string> EventWatcher::Tick(ModuleConnection& c) {
    std::vector<BoardEvent> events;
    TickEvents(c, events);
    std::vector<std::string> lines;
    lines.reserve(events.size());
    for (const BoardEvent& e : events) lines.push_back(e.Line());
    return lines;
}

}  // namespace lumetra
