// SPDX-License-Identifier: MIT
// Event time stamps, their comparison and the event log lines.
#include "board_events.h"

#include <cstdio>
#include <ctime>
#include <iterator>

#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

// One watched event kind: its key and line, and the follow-up read that gives its detail.
struct EventKind {
    // Also the index passed to HORIX_SS_getTimestamp to read this event's stamp.
    uint32_t event;
    const char* key;
    const char* what;
    bool (*detail)(HORIX_BoardObj*, BoardEvent&);  // false: the read failed; null: none
};

// Reads the reference as it is now, after the stamp was taken, so a quick second change shows the
// newer name. On failure the event is left without a reference and its line has no arrow part.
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
// Shared by the on/off kinds. Any non-zero word counts as true, and a failed read leaves the state
// empty, not false.
bool StateDetail(HORIX_BoardObj* b, BoardEvent& e, int (*read)(HORIX_BoardObj*, uint32_t*)) {
    uint32_t v = 0;
    if (read(b, &v) != HORIX_OK) return false;
    e.state = v != 0;
    return true;
}
bool SyncDetail(HORIX_BoardObj* b, BoardEvent& e) { return StateDetail(b, e, HORIX_SS_getSync); }
bool HoldoverDetail(HORIX_BoardObj* b, BoardEvent& e) { return StateDetail(b, e, HORIX_SS_getHoldover); }

// TickEvents uses one index for this table, the fresh stamps and the baseline, so the rows must
// follow kWatchedEvents.
constexpr EventKind kEventKinds[] = {
    {HORIX_EVENT_TIME_REF, "time_reference", "Time reference changed", TimeRefDetail},
    {HORIX_EVENT_PPS_REF, "pps_reference", "PPS reference changed", PpsRefDetail},
    {HORIX_EVENT_SYNC, "sync_state", "Sync State changed", SyncDetail},
    {HORIX_EVENT_HOLDOVER, "holdover_state", "Holdover state changed", HoldoverDetail},
    {HORIX_EVENT_HOLDOVER_ENTRY, "holdover_entry", "Entry into holdover", nullptr},
};
// The order check below walks kWatchedEvents only and would not notice an extra row at the end.
static_assert(std::size(kEventKinds) == kWatchedEvents.size());

constexpr bool KindsInWatchOrder() {
    for (std::size_t i = 0; i < kWatchedEvents.size(); ++i)
        if (kEventKinds[i].event != kWatchedEvents[i]) return false;
    return true;
}
static_assert(KindsInWatchOrder(), "each event kind's row stands where its stamp is read");

// The board's event 2: the free-run state, followed by the state watcher only.
constexpr EventKind kFreeRunKind{2, "free_run_state", "Free-run state changed", nullptr};

// A number with no row falls back to the free-run kind, so the event built from it carries number
// 2, not the number asked for.
const EventKind& KindOf(uint32_t event) {
    for (const EventKind& kind : kEventKinds)
        if (kind.event == event) return kind;
    return kFreeRunKind;
}

// Fills only the number and the texts; time, reference and state are left to the caller.
BoardEvent EventOf(uint32_t event) {
    const EventKind& kind = KindOf(event);
    BoardEvent e;
    e.event = kind.event;
    e.key = kind.key;
    e.what = kind.what;
    return e;
}

// The host's UTC clock as the board counts it (day 1 is 1 January).
HORIX_TimeObj HostTime() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    HORIX_TimeObj t{};
    // If the conversion fails, the time stays all zero.
    if (gmtime_r(&now, &tm) == nullptr) return t;
    // tm_year counts from 1900 and tm_yday from 0, so 1 February 2024 (124 and 31) becomes year
    // 2024, day 32. The sub-second part stays 0.
    t.year = static_cast<uint32_t>(tm.tm_year + 1900);
    t.dayOfYear = static_cast<uint32_t>(tm.tm_yday + 1);
    t.hour = static_cast<uint32_t>(tm.tm_hour);
    t.minute = static_cast<uint32_t>(tm.tm_min);
    t.second = static_cast<uint32_t>(tm.tm_sec);
    return t;
}

// Falls back to the host clock when there is no board or its read fails, so a line can still be
// stamped.
HORIX_TimeObj BoardTimeNow(const std::optional<BoardAccess>& board) {
    HORIX_TimeObj t{};
    if (board && HORIX_CS_getTime(board->board, &t) == HORIX_OK) return t;
    return HostTime();
}

template <class T>
void KeepRead(std::optional<T>& known, const std::optional<T>& fresh) {
    // An empty fresh value means the read failed, and the older known value then stands.
    if (fresh) known = fresh;
}

}  // namespace

BoardEvent BoardEventOf(uint32_t event) { return EventOf(event); }

// Stops at the first failed read: stamps before it are already written, and later ones keep what
// the caller had in them.
Outcome ReadEventStamps(ModuleConnection& c, EventStamps& stamps) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the board's events (board only)");
    for (std::size_t i = 0; i < kWatchedEvents.size(); ++i)
        if (const int rc = HORIX_SS_getTimestamp(board->board, kWatchedEvents[i], &stamps[i]); rc != HORIX_OK)
            return Outcome::Failed(Transport::Board, "HORIX_SS_getTimestamp", rc);
    return Outcome::Done(Transport::Board);
}

// Tests for equality, not for later, so a stamp that moves backwards also counts as a change. The
// sub-second part tells apart two events within one second.
bool SameStamp(const HORIX_TimeObj& a, const HORIX_TimeObj& b) {
    return a.year == b.year && a.dayOfYear == b.dayOfYear && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.subSecond == b.subSecond;
}

std::string BoardEvent::Line() const {
    // A long text is cut so that stamp and text fit in 254 characters. The reference and state are
    // appended to the string afterwards and are not cut by this buffer.
    char buf[255];
    std::snprintf(buf, sizeof buf, "%04d/%03d %02d:%02d:%02d : %s", static_cast<int>(time.year),
                  static_cast<int>(time.dayOfYear), static_cast<int>(time.hour),
                  static_cast<int>(time.minute), static_cast<int>(time.second), what);
    std::string line = buf;
    if (reference) line += " -> " + *reference;
    if (state) line += std::string(" -> State ") + FlagText(*state ? 1 : 0);
    return line;
}

// The outcome is dropped on purpose of the partial read: entries not reached keep their former
// stamps, and a later tick reports them if the board's stamps differ.
void EventWatcher::LoadBaseline(ModuleConnection& c) {
    // Read straight into the baseline: the stamps read before a failure are kept.
    ReadEventStamps(c, baseline_);
}

Outcome EventWatcher::TickEvents(ModuleConnection& c, std::vector<BoardEvent>& events) {
    events.clear();
    EventStamps fresh{};
    // The stamps go into a local copy first, so a failed read leaves the baseline untouched and
    // the changes are still found on the next tick.
    if (const Outcome o = ReadEventStamps(c, fresh); !o) return o;
    const std::optional<BoardAccess> board = c.Board();
    for (std::size_t i = 0; i < kWatchedEvents.size(); ++i) {
        // Only the latest stamp is compared, so several changes of one kind between two ticks give
        // a single event.
        if (SameStamp(fresh[i], baseline_[i])) continue;
        const EventKind& kind = kEventKinds[i];
        BoardEvent e;
        e.event = kind.event;
        e.key = kind.key;
        e.what = kind.what;
        e.time = fresh[i];
        // A failed detail read marks the event but does not drop it. Kinds with no detail function
        // leave the mark alone.
        if (kind.detail != nullptr) e.detailFailed = !kind.detail(board->board, e);
        events.push_back(std::move(e));
        // Moves on even when the detail failed, so the same stamp is not reported twice.
        baseline_[i] = fresh[i];
    }
    return Outcome::Done(Transport::Board);
}

// Each board read stands alone: a failed one leaves its fields empty, meaning unknown, and the
// others still count. With no board, every field is empty.
WatchedStates ReadWatchedStates(ModuleConnection& c) {
    WatchedStates s;
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return s;
    HORIX_BoardObj* const b = board->board;
    HORIX_SS_RefObj ref{};
    if (HORIX_SS_getRef(b, &ref) == HORIX_OK) {
        s.timeRef = FieldString(ref.timeRef, sizeof ref.timeRef);
        s.ppsRef = FieldString(ref.ppsRef, sizeof ref.ppsRef);
    }
    const auto flag = [b](int (*read)(HORIX_BoardObj*, uint32_t*), std::optional<bool>& state) {
        uint32_t v = 0;
        if (read(b, &v) == HORIX_OK) state = v != 0;
    };
    flag(HORIX_SS_getFreeRun, s.freeRun);
    flag(HORIX_SS_getSync, s.sync);
    flag(HORIX_SS_getHoldover, s.holdover);
    return s;
}

// Compares two snapshots and leaves the event times for the caller to fill.
std::vector<BoardEvent> StateChanges(const WatchedStates& before, const WatchedStates& after) {
    std::vector<BoardEvent> events;
    const auto reference = [&events](uint32_t event, const std::optional<std::string>& was,
                                     const std::optional<std::string>& is) {
        // A value unknown on either side is not a change, so the first successful read after an
        // unknown raises no event.
        if (!was || !is || *was == *is) return;
        events.push_back(EventOf(event));
        events.back().reference = *is;
    };
    const auto state = [&events](uint32_t event, const std::optional<bool>& was, const std::optional<bool>& is) {
        if (!was || !is || *was == *is) return;
        events.push_back(EventOf(event));
        events.back().state = *is;
    };
    reference(HORIX_EVENT_TIME_REF, before.timeRef, after.timeRef);
    reference(HORIX_EVENT_PPS_REF, before.ppsRef, after.ppsRef);
    state(kFreeRunKind.event, before.freeRun, after.freeRun);
    state(HORIX_EVENT_SYNC, before.sync, after.sync);
    state(HORIX_EVENT_HOLDOVER, before.holdover, after.holdover);
    // Going into holdover gives two events, the state change and then the entry. An empty optional
    // equals neither false nor true, so an unknown state gives no entry.
    if (before.holdover == false && after.holdover == true) events.push_back(EventOf(HORIX_EVENT_HOLDOVER_ENTRY));
    return events;
}

// Merges field by field so that a failed read does not hide a change: with sync known as true,
// then unread, then false, the third tick still reports true to false.
void KeepKnownStates(WatchedStates& known, const WatchedStates& fresh) {
    KeepRead(known.timeRef, fresh.timeRef);
    KeepRead(known.ppsRef, fresh.ppsRef);
    KeepRead(known.freeRun, fresh.freeRun);
    KeepRead(known.sync, fresh.sync);
    KeepRead(known.holdover, fresh.holdover);
}

// Replaces the whole snapshot, so a state that could not be read becomes unknown, and its first
// later value is taken over without an event.
void StateWatcher::LoadBaseline(ModuleConnection& c) { known_ = ReadWatchedStates(c); }

std::vector<BoardEvent> StateWatcher::TickEvents(ModuleConnection& c) {
    const WatchedStates fresh = ReadWatchedStates(c);
    // The comparison must run before the merge at the end, which would make the known values equal
    // to the fresh ones.
    std::vector<BoardEvent> events = StateChanges(known_, fresh);
    const std::optional<BoardAccess> board = c.Board();
    for (BoardEvent& e : events) {
        // The board stamps each change of a state; where that stamp cannot be read the change
        // was seen now.
        if (!board || HORIX_SS_getTimestamp(board->board, e.event, &e.time) != HORIX_OK) e.time = BoardTimeNow(board);
    }
    KeepKnownStates(known_, fresh);
    return events;
}

std::vector<std::string> StateWatcher::Tick(ModuleConnection& c) {
    std::vector<std::string> lines;
    for (const BoardEvent& e : TickEvents(c)) lines.push_back(e.Line());
    return lines;
}

// Formats a line for a caller's own text in the same form as the event lines, without a reference
// or state.
std::string ActionLine(ModuleConnection& c, const std::string& what) {
    BoardEvent e;
    // The event only borrows the characters of the caller's string, so it must not outlive this
    // call; the returned line is a copy.
    e.what = what.c_str();
    e.time = BoardTimeNow(c.Board());
    return e.Line();
}

}  // namespace lumetra
