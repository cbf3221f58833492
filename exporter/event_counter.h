// SPDX-License-Identifier: MIT
// Counts status events from the board's event time stamps: each time stamp that moves between
// two reads counts once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "board_events.h"
#include "target_snapshot.h"

namespace lumetra::exporter {

static_assert(kEventNames.size() == kWatchedEvents.size(), "one metric name per watched event");

class EventCounter {
public:
    using Stamps = EventStamps;  // in the order of kWatchedEvents, which kEventNames names
    using Counts = std::array<std::uint64_t, kEventNames.size()>;

    // The first call takes the stamps as the baseline and counts nothing; later calls count
    // each stamp that differs from the one before.
    void Update(const Stamps& fresh);
    // Null until a baseline was taken.
    std::optional<Counts> Totals() const;

private:
    std::optional<Stamps> last_;
    Counts counts_{};
};

// Restarts the event baseline when a target comes back: the first read after a lost connection
// compares with stamps from before the loss (a board reset or replaced meanwhile moves them all),
// so what it counts is not served; the served totals go on from where they were.
class EventBaseline {
public:
    using Counts = EventCounter::Counts;
    // `raw`: the reader's totals after a cycle; `reached`: whether that cycle reached the target.
    // Returns the totals to serve.
    std::optional<Counts> Apply(const std::optional<Counts>& raw, bool reached);

private:
    Counts hidden_{};             // counted across reconnects, never served
    std::optional<Counts> last_;  // raw totals after the last cycle that reached the target
    bool lost_ = false;
};

}  // namespace lumetra::exporter
