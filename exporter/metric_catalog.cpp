// The metric table.
#include "metric_catalog.h"

#include <array>

namespace lumetra::exporter {
namespace {

using prometheus::MetricType;

constexpr MetricInfo kCatalog[] = {
    {"horix_build_info", MetricType::Gauge, "Version of lumetra-exporter; always 1."},
    {"horix_exporter_device_dir_ok", MetricType::Gauge,
     "1 while the device dir of the board endpoints exists and can be listed, else 0."},
    {"horix_boards", MetricType::Gauge, "Board endpoints (sockets named horixpciN) found in the device dir."},
    {"horix_up", MetricType::Gauge, "1 while every call of the last read cycle of the target succeeded, else 0."},
    {"horix_read_errors_total", MetricType::Counter, "Failed calls to the target, by call."},
    {"horix_read_duration_seconds", MetricType::Histogram, "Time one read cycle of the target took."},
    {"horix_board_synchronized", MetricType::Gauge, "1 while the board is synchronized to its reference."},
    {"horix_board_holdover", MetricType::Gauge, "1 while the board is in holdover."},
    {"horix_board_freerun", MetricType::Gauge, "1 while the board runs free."},
    {"horix_board_reference_info", MetricType::Gauge, "Current time and PPS reference of the board; always 1."},
    {"horix_board_time_offset_seconds", MetricType::Gauge,
     "Board clock (in its time scale) minus the host's UTC clock, at the middle of the read."},
    {"horix_board_uptime_seconds", MetricType::Gauge, "Seconds since the board started or was reset."},
    {"horix_board_events_total", MetricType::Counter,
     "Status events seen by the exporter: each change of an event time stamp counts once."},
    {"horix_board_image_info", MetricType::Gauge, "Version of each stored board image; always 1."},
    {"horix_ptp_port_state", MetricType::Gauge, "1 for the current state of the PTP port, 0 for the others."},
    {"horix_ptp_link_up", MetricType::Gauge, "1 while the PTP port's link is up."},
    {"horix_ptp_clock_class", MetricType::Gauge, "Clock class of the PTP instance's own clock."},
    {"horix_ptp_domain_number", MetricType::Gauge, "PTP domain number of the instance."},
    {"horix_ptp_utc_offset_seconds", MetricType::Gauge, "Current UTC offset announced to the instance."},
    {"horix_ptp_time_traceable", MetricType::Gauge, "1 while the time is traceable to a primary reference."},
    {"horix_ptp_frequency_traceable", MetricType::Gauge,
     "1 while the frequency is traceable to a primary reference."},
    {"horix_ptp_grandmaster_info", MetricType::Gauge, "Clock identity of the grandmaster; always 1."},
    {"horix_ptp_grandmaster_clock_class", MetricType::Gauge, "Clock class of the grandmaster."},
    {"horix_ptp_grandmaster_clock_accuracy", MetricType::Gauge,
     "Clock accuracy code of the grandmaster (0x20 25 ns .. 0x31 over 10 s, 0xFE unknown)."},
    {"horix_ptp_grandmaster_priority1", MetricType::Gauge, "Priority 1 of the grandmaster."},
    {"horix_ptp_grandmaster_priority2", MetricType::Gauge, "Priority 2 of the grandmaster."},
    {"horix_ptp_steps_removed", MetricType::Gauge, "Steps between the module and the grandmaster (serial line)."},
    {"horix_ptp_offset_from_master_seconds", MetricType::Gauge, "Offset of the module from its master (serial line)."},
    {"horix_ptp_mean_path_delay_seconds", MetricType::Gauge, "Mean path delay to the master (serial line)."},
};

constexpr std::array<std::string_view, 9> kPortStates{
    "INITIALIZING", "FAULTY", "DISABLED", "LISTENING", "PRE_MASTER",
    "MASTER",       "PASSIVE", "UNCALIBRATED", "SLAVE"};

}  // namespace

std::span<const MetricInfo> MetricCatalog() { return kCatalog; }

const MetricInfo* FindMetric(std::string_view name) {
    for (const auto& m : kCatalog)
        if (m.name == name) return &m;
    return nullptr;
}

std::span<const std::string_view> PortStateNames() { return kPortStates; }

}  // namespace lumetra::exporter
