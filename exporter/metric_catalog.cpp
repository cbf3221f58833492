// SPDX-License-Identifier: MIT
// The metric table.
#include "metric_catalog.h"

#include <array>

namespace lumetra::exporter {
namespace {

// The position of a name is what ties it to a state code, so reordering or inserting entries
// relabels the states served.
constexpr std::array<std::string_view, 9> kPortStates{
    "INITIALIZING", "FAULTY", "DISABLED", "LISTENING", "PRE_MASTER",
    "MASTER",       "PASSIVE", "UNCALIBRATED", "SLAVE"};

}  // namespace

std::span<const MetricInfo> MetricCatalog() { return detail::kCatalog; }

// A linear scan for an exact, case-sensitive match; the pointer refers to the constant table and
// stays valid.
const MetricInfo* FindMetric(std::string_view name) {
    for (const auto& m : detail::kCatalog)
        if (m.name == name) return &m;
    return nullptr;
}

std::span<const std::string_view> PortStateNames() { return kPortStates; }

}  // namespace lumetra::exporter
