// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the recording reader. What it accepts must write back to text that
// reads to the same samples, and must go through the statistics and the decimation unharmed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "trend_csv.h"
#include "trend_decimate.h"
#include "trend_statistics.h"

using namespace lumetra::trend;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CsvReadResult r = ParseCsv(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r.ok) {
        if (r.error.empty() || r.errorLine == 0) std::abort();  // a read fault always says where
        return 0;
    }
    const CsvReadResult again = ParseCsv(ToCsv(r.samples));
    if (!again.ok || again.samples.size() != r.samples.size()) std::abort();
    for (std::size_t i = 0; i < r.samples.size(); ++i) {
        if (!(again.samples.at(i) == r.samples.at(i))) std::abort();
    }

    const SpanStatistics st = AnalyzeSpan(r.samples);
    if (st.count != r.samples.size() || st.stabilityRun.end > st.count) std::abort();

    TrendStore store(64);
    for (std::size_t i = 0; i < r.samples.size(); ++i) store.Append(r.samples.at(i));
    if (store.Empty()) return 0;
    std::vector<Column> cols;
    Decimate(store, Field::Offset, store.TimeAt(0), store.TimeAt(store.Size() - 1), 7, cols);
    std::size_t counted = 0;
    for (const Column& c : cols) counted += c.count;
    if (counted != store.Size()) std::abort();
    return 0;
}
