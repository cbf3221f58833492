// SPDX-License-Identifier: MIT
// One pass over the span's plain arrays, advancing the column at precomputed time boundaries.
#include "trend_decimate.h"

namespace lumetra::trend {
namespace {

// Walks the span for one series; the value type is a template argument so the loop reads the
// store's array directly.
class ColumnFiller {
public:
    ColumnFiller(std::int64_t fromNs, unsigned __int128 length, std::size_t columns, std::vector<Column>& out)
        : from_(static_cast<std::uint64_t>(fromNs)), length_(length), columns_(columns), out_(out),
          nextStart_(Start(1)) {}

    // Samples [first, first + count) of the arrays, in time order. Works column by column: finds
    // the samples of the column from the times, then takes their extremes in a tight loop.
    template <typename T>
    void Scan(const std::int64_t* time, const T* values, std::size_t first, std::size_t count) {
        // Locals, not members: the writes to the columns could otherwise alias them.
        std::size_t c = c_;
        std::uint64_t nextStart = nextStart_;
        const std::size_t end = first + count;
        std::size_t i = first;
        while (i < end) {
            const std::uint64_t rel = static_cast<std::uint64_t>(time[i]) - from_;
            while (c + 1 < columns_ && rel >= nextStart) nextStart = Start(++c + 1);
            std::size_t j = i + 1;
            if (c + 1 < columns_) {
                while (j < end && static_cast<std::uint64_t>(time[j]) - from_ < nextStart) ++j;
            } else {
                j = end;
            }
            double lo = static_cast<double>(values[i]), hi = lo;
            for (std::size_t k = i + 1; k < j; ++k) {
                const double v = static_cast<double>(values[k]);
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
            Column& col = out_[c];
            if (col.count == 0) {
                col.min = lo;
                col.max = hi;
                col.first = static_cast<double>(values[i]);
                col.firstTimeNs = time[i];
            } else {  // the column goes on across the wrap of the ring
                col.min = lo < col.min ? lo : col.min;
                col.max = hi > col.max ? hi : col.max;
            }
            col.last = static_cast<double>(values[j - 1]);
            col.lastTimeNs = time[j - 1];
            col.count += j - i;
            i = j;
        }
        c_ = c;
        nextStart_ = nextStart;
    }

private:
    // Column c starts at the first time t with (t - from) * columns >= c * length.
    std::uint64_t Start(std::size_t c) const {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(c) * length_;
        return static_cast<std::uint64_t>((scaled + columns_ - 1) / columns_);
    }

    std::uint64_t from_;
    unsigned __int128 length_;
    std::size_t columns_;
    std::vector<Column>& out_;
    std::size_t c_ = 0;
    std::uint64_t nextStart_;
};

template <typename T>
void ScanRuns(ColumnFiller& filler, const TrendStore::Slots& s, const T* values) {
    for (int run = 0; run < 2; ++run) filler.Scan(s.timeNs, values, s.first[run], s.count[run]);
}

}  // namespace

void Decimate(const TrendStore& store, Field field, std::int64_t fromNs, std::int64_t toNs, std::size_t columns,
              std::vector<Column>& out) {
    if (columns == 0 || toNs < fromNs) {
        out.clear();
        return;
    }
    out.assign(columns, Column{});
    const TrendStore::Slots s = store.SlotsOf(store.Span(fromNs, toNs));
    // The span holds toNs - fromNs + 1 nanoseconds, which can be 2^64: hence 128 bits.
    const unsigned __int128 length =
        static_cast<unsigned __int128>(static_cast<std::uint64_t>(toNs) - static_cast<std::uint64_t>(fromNs)) + 1;
    ColumnFiller filler(fromNs, length, columns, out);
    switch (field) {
        case Field::Offset: ScanRuns(filler, s, s.offsetNs); break;
        case Field::MeanPathDelay: ScanRuns(filler, s, s.meanPathDelayNs); break;
        case Field::StepsRemoved: ScanRuns(filler, s, s.stepsRemoved); break;
        case Field::PortState: ScanRuns(filler, s, s.portState); break;
    }
}

}  // namespace lumetra::trend
