// Every metric the exporter serves: name, type and help text, in the order they are served.
#pragma once

#include <span>
#include <string_view>

#include <prometheus/metric_type.h>

namespace lumetra::exporter {

struct MetricInfo {
    std::string_view name;
    prometheus::MetricType type;
    std::string_view help;
};

// The whole table; names follow Prometheus conventions (base units, _info, _total).
std::span<const MetricInfo> MetricCatalog();
// The entry of `name`, or null.
const MetricInfo* FindMetric(std::string_view name);

// Names of the PTP port states by code (INITIALIZING .. SLAVE), as served in the `state` label.
std::span<const std::string_view> PortStateNames();

}  // namespace lumetra::exporter
