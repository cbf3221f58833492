// SPDX-License-Identifier: MIT
// A fixed-size ring of trend samples: the last 24 hours at one point a second by default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "trend_sample.h"

namespace lumetra::trend {

// Samples [begin, end) by age: index 0 is the oldest sample the store holds.
struct IndexRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
    bool empty() const { return end == begin; }
};

// The columns of a copied span, oldest first; what the statistics and the CSV writer take, so
// that they can run on another thread while the store goes on filling.
struct SeriesCopy {
    std::vector<std::int64_t> timeNs;
    std::vector<double> offsetNs;
    std::vector<double> meanPathDelayNs;
    std::vector<std::uint16_t> stepsRemoved;
    std::vector<std::uint8_t> portState;

    std::size_t size() const { return timeNs.size(); }
    Sample at(std::size_t i) const {
        return {timeNs[i], offsetNs[i], meanPathDelayNs[i], stepsRemoved[i], portState[i]};
    }
    void push_back(const Sample& s);
};

// Holds the newest `capacity` samples; once full, each new sample replaces the oldest. All memory
// is taken at construction and never grows. Not thread-safe: one owner thread appends and
// queries; hand a CopySpan() to other threads.
class TrendStore {
public:
    static constexpr std::size_t kDayAtOneSecond = 86'400;

    // `capacity` must be at least 1 (0 is taken as 1).
    explicit TrendStore(std::size_t capacity = kDayAtOneSecond);

    // Adds a sample. Times must increase: a sample not later than the newest one is refused
    // (false) and the store is left as it was. Stamp samples from a steady clock anchored to
    // UTC so that a step of the system clock does not stop the trend.
    bool Append(const Sample& s);
    void Clear();

    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    bool Empty() const { return size_ == 0; }

    // Index i by age (0 = oldest, Size()-1 = newest); i must be below Size().
    Sample At(std::size_t i) const;
    std::int64_t TimeAt(std::size_t i) const { return time_[Slot(i)]; }
    double OffsetAt(std::size_t i) const { return offset_[Slot(i)]; }
    double DelayAt(std::size_t i) const { return delay_[Slot(i)]; }
    std::uint16_t StepsRemovedAt(std::size_t i) const { return steps_[Slot(i)]; }
    std::uint8_t PortStateAt(std::size_t i) const { return state_[Slot(i)]; }

    // The samples with fromNs <= time <= toNs (empty when toNs < fromNs). O(log n).
    IndexRange Span(std::int64_t fromNs, std::int64_t toNs) const;
    // The samples of `r` (clamped to the store) as columns, oldest first.
    SeriesCopy CopySpan(IndexRange r) const;

    // The store's arrays as laid out in the ring, and the one or two runs of slots that hold
    // the samples of `r` in age order (the second run is empty unless `r` crosses the wrap).
    // For scans that want plain arrays; valid until the next Append or Clear.
    struct Slots {
        const std::int64_t* timeNs;
        const double* offsetNs;
        const double* meanPathDelayNs;
        const std::uint16_t* stepsRemoved;
        const std::uint8_t* portState;
        std::size_t first[2];
        std::size_t count[2];
    };
    Slots SlotsOf(IndexRange r) const;

    // Bytes held by the store, its own object included.
    std::size_t MemoryBytes() const;

private:
    std::size_t Slot(std::size_t i) const {
        const std::size_t s = head_ + i;
        return s >= capacity_ ? s - capacity_ : s;
    }
    // First index by age whose time is not before t.
    std::size_t LowerBound(std::int64_t t) const;

    std::size_t capacity_;
    std::size_t head_ = 0;  // slot of the oldest sample
    std::size_t size_ = 0;
    std::unique_ptr<std::int64_t[]> time_;
    std::unique_ptr<double[]> offset_;
    std::unique_ptr<double[]> delay_;
    std::unique_ptr<std::uint16_t[]> steps_;
    std::unique_ptr<std::uint8_t[]> state_;
};

}  // namespace lumetra::trend
