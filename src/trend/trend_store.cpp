// SPDX-License-Identifier: MIT
// The ring of trend samples, kept as one array per column.
#include "trend_store.h"

#include <algorithm>
#include <limits>

namespace lumetra::trend {

// Keeps samples in five parallel arrays, where one slot number finds all the values of a sample.
// Append writes behind the newest sample, or over the oldest once the ring is full, and Slot()
// turns an index by age into a slot counted from head_. Append refuses times that do not increase,
// and LowerBound and Span rely on that order to search by halves.
void SeriesCopy::push_back(const Sample& s) {
    timeNs.push_back(s.timeNs);
    offsetNs.push_back(s.offsetNs);
    meanPathDelayNs.push_back(s.meanPathDelayNs);
    stepsRemoved.push_back(s.stepsRemoved);
    portState.push_back(s.portState);
}

// capacity_ is declared before the arrays, so it already has its final value when they are sized.
TrendStore::TrendStore(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      time_(new std::int64_t[capacity_]()),
      offset_(new double[capacity_]()),
      delay_(new double[capacity_]()),
      steps_(new std::uint16_t[capacity_]()),
      state_(new std::uint8_t[capacity_]()) {}

bool TrendStore::Append(const Sample& s) {
    if (size_ > 0 && s.timeNs <= TimeAt(size_ - 1)) return false;
    std::size_t slot;
    if (size_ < capacity_) {
        slot = Slot(size_);
        ++size_;
    } else {
        // With capacity 3 and head_ 2, the sample goes into slot 2 and head_ wraps to 0, the next
        // oldest.
        slot = head_;
        head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
    }
    time_[slot] = s.timeNs;
    offset_[slot] = s.offsetNs;
    delay_[slot] = s.meanPathDelayNs;
    steps_[slot] = s.stepsRemoved;
    state_[slot] = s.portState;
    return true;
}

void TrendStore::Clear() {
    head_ = 0;
    size_ = 0;
}

Sample TrendStore::At(std::size_t i) const {
    const std::size_t s = Slot(i);
    return {time_[s], offset_[s], delay_[s], steps_[s], state_[s]};
}

std::size_t TrendStore::LowerBound(std::int64_t t) const {
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (TimeAt(mid) < t) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

IndexRange TrendStore::Span(std::int64_t fromNs, std::int64_t toNs) const {
    if (toNs < fromNs) return {};
    // Times are whole nanoseconds, so searching for toNs + 1 finds the end; at the largest int64
    // that sum would overflow.
    const std::size_t begin = LowerBound(fromNs);
    // One past the last sample at or before toNs.
    const std::size_t end = toNs == std::numeric_limits<std::int64_t>::max() ? size_ : LowerBound(toNs + 1);
    return {begin, std::max(begin, end)};
}

SeriesCopy TrendStore::CopySpan(IndexRange r) const {
    // The end is clamped first, so size() cannot wrap below zero: {7, 9} on 5 samples becomes {5,
    // 5}.
    r.end = std::min(r.end, size_);
    r.begin = std::min(r.begin, r.end);
    SeriesCopy c;
    const std::size_t n = r.size();
    c.timeNs.resize(n);
    c.offsetNs.resize(n);
    c.meanPathDelayNs.resize(n);
    c.stepsRemoved.resize(n);
    c.portState.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t s = Slot(r.begin + k);
        c.timeNs[k] = time_[s];
        c.offsetNs[k] = offset_[s];
        c.meanPathDelayNs[k] = delay_[s];
        c.stepsRemoved[k] = steps_[s];
        c.portState[k] = state_[s];
    }
    return c;
}

TrendStore::Slots TrendStore::SlotsOf(IndexRange r) const {
    r.end = std::min(r.end, size_);
    r.begin = std::min(r.begin, r.end);
    Slots s{time_.get(), offset_.get(), delay_.get(), steps_.get(), state_.get(), {0, 0}, {0, 0}};
    if (r.empty()) return s;
    s.first[0] = Slot(r.begin);
    // With capacity 10 and the oldest sample in slot 8, {0, 5} gives 2 slots from 8, then 3 from
    // 0.
    s.count[0] = std::min(r.size(), capacity_ - s.first[0]);
    s.count[1] = r.size() - s.count[0];
    return s;
}

std::size_t TrendStore::MemoryBytes() const {
    return sizeof(*this) +
           capacity_ * (sizeof(std::int64_t) + 2 * sizeof(double) + sizeof(std::uint16_t) + sizeof(std::uint8_t));
}

}  // namespace lumetra::trend
