// SPDX-License-Identifier: MIT
// Every metric the exporter serves: name, type and help text, in the order they are served.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

#include <prometheus/metric_type.h>

namespace lumetra::exporter {

struct MetricInfo {
    std::string_view name;
    prometheus::MetricType type;
    std::string_view help;
};

// The whole table; names follow Prometheus conventions (base units, _info, _total); the
// process_* ones are those every exporter serves about itself.
std::span<const MetricInfo> MetricCatalog();

namespace detail {
// The table itself: in the header so that names used in code are checked as it compiles.
inline constexpr MetricInfo kCatalog[] = {
    {"horix_build_info", prometheus::MetricType::Gauge, "Version of lumetra-exporter; always 1."},
    {"horix_exporter_device_dir_ok", prometheus::MetricType::Gauge,
     "1 while the device dir of the board endpoints exists and can be listed, else 0."},
    {"horix_boards", prometheus::MetricType::Gauge, "Board endpoints (sockets named horixpciN) found in the device dir."},
    {"horix_up", prometheus::MetricType::Gauge, "1 while every call of the last read cycle of the target succeeded, else 0."},
    {"horix_read_errors_total", prometheus::MetricType::Counter, "Failed calls to the target, by call."},
    {"horix_read_duration_seconds", prometheus::MetricType::Histogram, "Time one read cycle of the target took."},
    {"horix_connection_info", prometheus::MetricType::Gauge,
     "How the target is reached: via=\"lumetrad\" through its socket, via=\"direct\" opened by the exporter; always 1."},
    {"horix_board_synchronized", prometheus::MetricType::Gauge, "1 while the board is synchronized to its reference."},
    {"horix_board_holdover", prometheus::MetricType::Gauge, "1 while the board is in holdover."},
    {"horix_board_freerun", prometheus::MetricType::Gauge, "1 while the board runs free."},
    {"horix_board_reference_info", prometheus::MetricType::Gauge, "Current time and PPS reference of the board; always 1."},
    {"horix_board_time_offset_seconds", prometheus::MetricType::Gauge,
     "Board clock (in its time scale) minus the host's UTC clock, at the middle of the read."},
    {"horix_board_uptime_seconds", prometheus::MetricType::Gauge, "Seconds since the board started or was reset."},
    {"horix_board_events_total", prometheus::MetricType::Counter,
     "Status events seen by the exporter: each change of an event time stamp counts once."},
    {"horix_board_image_info", prometheus::MetricType::Gauge, "Version of each stored board image; always 1."},
    {"horix_ptp_port_state", prometheus::MetricType::Gauge, "1 for the current state of the PTP port, 0 for the others."},
    {"horix_ptp_link_up", prometheus::MetricType::Gauge, "1 while the PTP port's link is up."},
    {"horix_ptp_clock_class", prometheus::MetricType::Gauge, "Clock class of the PTP instance's own clock."},
    {"horix_ptp_domain_number", prometheus::MetricType::Gauge, "PTP domain number of the instance."},
    {"horix_ptp_utc_offset_seconds", prometheus::MetricType::Gauge, "Current UTC offset announced to the instance."},
    {"horix_ptp_time_traceable", prometheus::MetricType::Gauge, "1 while the time is traceable to a primary reference."},
    {"horix_ptp_frequency_traceable", prometheus::MetricType::Gauge,
     "1 while the frequency is traceable to a primary reference."},
    {"horix_ptp_grandmaster_info", prometheus::MetricType::Gauge, "Clock identity of the grandmaster; always 1."},
    {"horix_ptp_grandmaster_clock_class", prometheus::MetricType::Gauge, "Clock class of the grandmaster."},
    {"horix_ptp_grandmaster_clock_accuracy", prometheus::MetricType::Gauge,
     "Clock accuracy code of the grandmaster (0x20 25 ns .. 0x31 over 10 s, 0xFE unknown)."},
    {"horix_ptp_grandmaster_priority1", prometheus::MetricType::Gauge, "Priority 1 of the grandmaster."},
    {"horix_ptp_grandmaster_priority2", prometheus::MetricType::Gauge, "Priority 2 of the grandmaster."},
    {"horix_ptp_steps_removed", prometheus::MetricType::Gauge, "Steps between the module and the grandmaster (serial line)."},
    {"horix_ptp_offset_from_master_seconds", prometheus::MetricType::Gauge, "Offset of the module from its master (serial line)."},
    {"horix_ptp_mean_path_delay_seconds", prometheus::MetricType::Gauge, "Mean path delay to the master (serial line)."},
    {"process_cpu_seconds_total", prometheus::MetricType::Counter, "Total user and system CPU time spent in seconds."},
    {"process_resident_memory_bytes", prometheus::MetricType::Gauge, "Resident memory size in bytes."},
    {"process_virtual_memory_bytes", prometheus::MetricType::Gauge, "Virtual memory size in bytes."},
    {"process_open_fds", prometheus::MetricType::Gauge, "Number of open file descriptors."},
    {"process_max_fds", prometheus::MetricType::Gauge, "Maximum number of open file descriptors."},
    {"process_start_time_seconds", prometheus::MetricType::Gauge, "Start time of the process since unix epoch in seconds."},
};
}  // namespace detail

// A metric of the catalog named in code: a name that is not in the catalog does not compile.
class MetricId {
public:
    consteval MetricId(const char* name) : index_(IndexOf(name)) {}  // NOLINT: implicit on purpose
    std::size_t Index() const { return index_; }
    const MetricInfo& Info() const { return detail::kCatalog[index_]; }

private:
    static consteval std::size_t IndexOf(std::string_view name) {
        for (std::size_t i = 0; i < std::size(detail::kCatalog); ++i)
            if (detail::kCatalog[i].name == name) return i;
        throw "no such metric in the catalog";  // not a constant expression: the build stops
    }
    std::size_t index_;
};
// The entry of `name`, or null.
const MetricInfo* FindMetric(std::string_view name);

// Names of the PTP port states by code (INITIALIZING .. SLAVE), as served in the `state` label.
std::span<const std::string_view> PortStateNames();

}  // namespace lumetra::exporter
