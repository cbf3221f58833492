// SPDX-License-Identifier: MIT
// Event counting and the read duration histogram.
#include "event_counter.h"

namespace lumetra::exporter {
// Turns successive stamp arrays into running totals, then subtracts what was counted across a lost
// connection before the totals are served. Update must have run once before Totals gives a value.
// The histogram and snapshot helpers here keep their own separate state.
void EventCounter::Update(const Stamps& fresh) {
    if (last_) {
        for (std::size_t i = 0; i < fresh.size(); ++i)
            if (!SameStamp(fresh[i], (*last_)[i])) ++counts_[i];
    }
    last_ = fresh;
}

std::optional<EventCounter::Counts> EventCounter::Totals() const {
    if (!last_) return std::nullopt;
    return counts_;
}

std::optional<EventBaseline::Counts> EventBaseline::Apply(const std::optional<Counts>& raw, bool reached) {
    if (!reached) {
        lost_ = true;
    } else {
        // With a last total of 10, a loss and then a raw 13, hidden grows by 3 and 10 is still
        // served; a later raw 14 serves 11.
        if (lost_ && raw && last_)
            for (std::size_t i = 0; i < raw->size(); ++i) hidden_[i] += (*raw)[i] - (*last_)[i];
        lost_ = false;
        if (raw) last_ = raw;
    }
    if (!raw) return std::nullopt;
    Counts served = *raw;
    for (std::size_t i = 0; i < served.size(); ++i) served[i] -= hidden_[i];
    return served;
}

bool TargetSnapshot::HasValues() const {
    return synchronized || holdover || freeRun || uptimeSeconds || reference || timeOffsetSeconds ||
           !images.empty() || !instances.empty();
}

void DurationHistogram::Observe(double seconds) {
    ++count;
    sum += seconds;
    for (std::size_t i = 0; i < kDurationBounds.size(); ++i) {
        // Each value lands in the first bound it does not exceed, so buckets are not cumulative.
        if (seconds <= kDurationBounds[i]) {
            ++buckets[i];
            return;
        }
    }
    // Longer than every bound: only the +Inf bucket (the count) holds it.
}

// Resets the same fields HasValues tests, so a new value field belongs in both.
void TargetSnapshot::ClearValues() {
    synchronized.reset();
    holdover.reset();
    freeRun.reset();
    uptimeSeconds.reset();
    reference.reset();
    timeOffsetSeconds.reset();
    images.clear();
    instances.clear();
}

}  // namespace lumetra::exporter
