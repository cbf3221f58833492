// One pass over the span, advancing the column at precomputed time boundaries.
#include "trend_decimate.h"

namespace lumetra::trend {
namespace {

double ValueAt(const TrendStore& s, Field f, std::size_t i) {
    switch (f) {
        case Field::Offset: return s.OffsetAt(i);
        case Field::MeanPathDelay: return s.DelayAt(i);
        case Field::StepsRemoved: return s.StepsRemovedAt(i);
        case Field::PortState: return s.PortStateAt(i);
    }
    return 0;
}

// Walks the span for one field; the field is a template argument so the loop has no switch.
template <Field F>
void Fill(const TrendStore& store, IndexRange r, std::int64_t fromNs, unsigned __int128 length, std::size_t columns,
          std::vector<Column>& out) {
    // Column c starts at the first time t with (t - fromNs) * columns >= c * length.
    auto start = [&](std::size_t c) -> std::uint64_t {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(c) * length;
        return static_cast<std::uint64_t>((scaled + columns - 1) / columns);
    };
    std::size_t c = 0;
    std::uint64_t nextStart = start(1);
    for (std::size_t i = r.begin; i < r.end; ++i) {
        const std::int64_t t = store.TimeAt(i);
        const std::uint64_t rel = static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(fromNs);
        while (c + 1 < columns && rel >= nextStart) {
            ++c;
            nextStart = start(c + 1);
        }
        const double v = ValueAt(store, F, i);
        Column& col = out[c];
        if (col.count == 0) {
            col.min = col.max = col.first = v;
            col.firstTimeNs = t;
        } else {
            if (v < col.min) col.min = v;
            if (v > col.max) col.max = v;
        }
        col.last = v;
        col.lastTimeNs = t;
        ++col.count;
    }
}

}  // namespace

void Decimate(const TrendStore& store, Field field, std::int64_t fromNs, std::int64_t toNs, std::size_t columns,
              std::vector<Column>& out) {
    if (columns == 0 || toNs < fromNs) {
        out.clear();
        return;
    }
    out.assign(columns, Column{});
    const IndexRange r = store.Span(fromNs, toNs);
    // The span holds toNs - fromNs + 1 nanoseconds, which can be 2^64: hence 128 bits.
    const unsigned __int128 length =
        static_cast<unsigned __int128>(static_cast<std::uint64_t>(toNs) - static_cast<std::uint64_t>(fromNs)) + 1;
    switch (field) {
        case Field::Offset: Fill<Field::Offset>(store, r, fromNs, length, columns, out); break;
        case Field::MeanPathDelay: Fill<Field::MeanPathDelay>(store, r, fromNs, length, columns, out); break;
        case Field::StepsRemoved: Fill<Field::StepsRemoved>(store, r, fromNs, length, columns, out); break;
        case Field::PortState: Fill<Field::PortState>(store, r, fromNs, length, columns, out); break;
    }
}

}  // namespace lumetra::trend
