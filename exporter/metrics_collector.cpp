// SPDX-License-Identifier: MIT
// Metric families from snapshots.
#include "metrics_collector.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unistd.h>

#include <sys/stat.h>

#include "board_discovery.h"
#include "board_module_connection.h"
#include "board_reader.h"
#include "metric_catalog.h"
#include "serial_reader.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::exporter {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;
using Labels = std::vector<ClientMetric::Label>;

// Serial and board targets differ by label name, not only by value: board 0 gets board="0", while
// a serial target gets port with its id.
Labels TargetLabels(const TargetSnapshot& t) {
    if (t.kind == TargetSnapshot::Kind::Serial) return {{"port", t.id}};
    return {{"board", t.id}};
}

// Only a board's samples carry ptp_instance; those of a serial target are told apart by the port
// label alone.
Labels InstanceLabels(const TargetSnapshot& t, const PtpInstanceValues& v) {
    Labels l = TargetLabels(t);
    if (t.kind == TargetSnapshot::Kind::Board) l.push_back({"ptp_instance", std::to_string(v.instance)});
    return l;
}

// The base labels come in by value, so a caller can extend the same set again and again without
// one sample's extra labels reaching the next.
Labels With(Labels l, std::initializer_list<ClientMetric::Label> more) {
    l.insert(l.end(), more.begin(), more.end());
    return l;
}

// A fixed-size field may be filled to its last byte with no terminator, so the length search stops
// at max instead of running past the field.
std::string FixedText(const char* p, std::size_t max) { return std::string(p, strnlen(p, max)); }

double Flag(int v) { return v != 0 ? 1 : 0; }

// Collects samples by metric name, then hands them out in catalog order.
class Families {
public:
    void Add(MetricId id, Labels labels, double value) {
        ClientMetric m;
        // A board's texts may be in any encoding; Prometheus refuses a whole scrape for one
        // label that is not UTF-8, so every value is decoded as the window decodes it.
        for (auto& label : labels) label.value = ValidUtf8(label.value);
        m.label = std::move(labels);
        // The address of the catalog entry is the key under which Take() looks the samples up.
        // Info() must therefore refer to the entry inside MetricCatalog() itself; samples filed
        // under a copy would never be found.
        const MetricInfo* info = &id.Info();
        // A single number fits only a counter or a gauge. A histogram has to be built whole and
        // passed to AddMetric.
        if (info->type == MetricType::Counter)
            m.counter.value = value;
        else
            m.gauge.value = value;
        samples_[info].push_back(std::move(m));
    }
    void AddMetric(MetricId id, ClientMetric m) {
        for (auto& label : m.label) label.value = ValidUtf8(label.value);
        samples_[&id.Info()].push_back(std::move(m));
    }
    // Moves the samples out, so it is called once, after the last Add. Walking the catalog gives
    // the output order; the map's own order follows addresses and means nothing.
    std::vector<MetricFamily> Take() {
        std::vector<MetricFamily> out;
        for (const auto& info : MetricCatalog()) {
            auto it = samples_.find(&info);
            // A metric that got no samples yields no family at all, rather than an empty one.
            if (it == samples_.end()) continue;
            out.push_back({std::string(info.name), std::string(info.help), info.type, std::move(it->second)});
        }
        return out;
    }

private:
    std::map<const MetricInfo*, std::vector<ClientMetric>> samples_;
};

// Each group of values is present only if its read succeeded. An absent group adds no samples, so
// a failed read cannot be mistaken for a real zero.
void AddInstance(Families& f, const TargetSnapshot& t, const PtpInstanceValues& v) {
    const Labels l = InstanceLabels(t, v);
    if (v.portState) {
        const auto states = PortStateNames();
        // Writes one series per known state, with 1 on the current one: portState 2 gives 1 for
        // states[2] and 0 for the others. A code beyond the table leaves them all at 0.
        for (std::size_t code = 0; code < states.size(); ++code)
            f.Add("horix_ptp_port_state", With(l, {{"state", std::string(states[code])}}),
                  v.portState->portState == static_cast<int>(code) ? 1 : 0);
        f.Add("horix_ptp_link_up", l, Flag(v.portState->link));
    }
    if (v.quality) f.Add("horix_ptp_clock_class", l, v.quality->clockClass);
    if (v.unit) f.Add("horix_ptp_domain_number", l, v.unit->domainNumber);
    if (v.timeProperties) {
        f.Add("horix_ptp_utc_offset_seconds", l, v.timeProperties->currentUtcOffset);
        f.Add("horix_ptp_time_traceable", l, Flag(v.timeProperties->timeTraceable));
        f.Add("horix_ptp_frequency_traceable", l, Flag(v.timeProperties->frequencyTraceable));
    }
    if (v.grandmaster) {
        // The identity is text, so it travels in a label and the sample's value is a constant 1.
        f.Add("horix_ptp_grandmaster_info", With(l, {{"identity", lumetra::IdentityText(v.grandmaster->identity)}}), 1);
        f.Add("horix_ptp_grandmaster_clock_class", l, v.grandmaster->clockClass);
        f.Add("horix_ptp_grandmaster_clock_accuracy", l, v.grandmaster->clockAccuracy);
        f.Add("horix_ptp_grandmaster_priority1", l, v.grandmaster->priority1);
        f.Add("horix_ptp_grandmaster_priority2", l, v.grandmaster->priority2);
    }
    if (v.clockProperties) {
        f.Add("horix_ptp_steps_removed", l, v.clockProperties->stepsRemoved);
        // The record counts nanoseconds and the metric is in seconds: 1500 becomes 0.0000015.
        f.Add("horix_ptp_offset_from_master_seconds", l, static_cast<double>(v.clockProperties->offsetFromMaster) * 1e-9);
        f.Add("horix_ptp_mean_path_delay_seconds", l, static_cast<double>(v.clockProperties->meanPathDelay) * 1e-9);
    }
}

void AddTarget(Families& f, const TargetSnapshot& t) {
    const Labels l = TargetLabels(t);
    // Added whether or not the target answered, so a target that is down still shows up, with 0.
    f.Add("horix_up", l, t.up ? 1 : 0);
    // The count becomes the counter's value and is not added to an earlier one. Families are built
    // afresh for each scrape, so the snapshot has to carry running totals.
    for (const auto& [call, count] : t.readErrors)
        f.Add("horix_read_errors_total", With(l, {{"call", call}}), static_cast<double>(count));

    ClientMetric h;
    h.label = l;
    h.histogram.sample_count = t.duration.count;
    h.histogram.sample_sum = t.duration.sum;
    // The snapshot counts each bucket separately, while Prometheus expects every bucket to include
    // the ones below it: counts of 3, 2 and 0 go out as 3, 5 and 5.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kDurationBounds.size(); ++i) {
        cumulative += t.duration.buckets[i];
        h.histogram.bucket.push_back({cumulative, kDurationBounds[i]});
    }
    // The last bucket takes the total count, not the running sum, so it also holds durations above
    // the highest bound and equals sample_count. With the counts above and a total of 6, it says
    // 6.
    h.histogram.bucket.push_back({t.duration.count, std::numeric_limits<double>::infinity()});
    f.AddMetric("horix_read_duration_seconds", std::move(h));
    if (t.via) f.Add("horix_connection_info", With(l, {{"via", *t.via}}), 1);

    // The totals are matched to kEventNames by position, so both must keep the same order.
    if (t.events) {
        for (std::size_t i = 0; i < kEventNames.size(); ++i)
            f.Add("horix_board_events_total", With(l, {{"event", kEventNames[i]}}), static_cast<double>((*t.events)[i]));
    }
    // Values are those of the last cycle only: a cycle that lost the target left none.

    if (t.synchronized) f.Add("horix_board_synchronized", l, Flag(static_cast<int>(*t.synchronized)));
    // The test asks whether the flag was read, not whether it is set: a flag read as 0 still gives
    // a sample of 0.
    if (t.holdover) f.Add("horix_board_holdover", l, Flag(static_cast<int>(*t.holdover)));
    if (t.freeRun) f.Add("horix_board_freerun", l, Flag(static_cast<int>(*t.freeRun)));
    if (t.reference)
        f.Add("horix_board_reference_info",
              With(l, {{"time", FixedText(t.reference->timeRef, sizeof t.reference->timeRef)},
                       {"pps", FixedText(t.reference->ppsRef, sizeof t.reference->ppsRef)}}),
              1);
    if (t.timeOffsetSeconds) f.Add("horix_board_time_offset_seconds", l, *t.timeOffsetSeconds);
    if (t.uptimeSeconds) f.Add("horix_board_uptime_seconds", l, *t.uptimeSeconds);
    for (const auto& image : t.images)
        f.Add("horix_board_image_info", With(l, {{"image", image.image}, {"version", image.version}}), 1);
    for (const auto& v : t.instances) AddInstance(f, t, v);
}

void AddProcess(Families& f, const ProcessStats& p) {
    if (p.cpuSeconds) f.Add("process_cpu_seconds_total", {}, *p.cpuSeconds);
    if (p.residentBytes) f.Add("process_resident_memory_bytes", {}, *p.residentBytes);
    if (p.virtualBytes) f.Add("process_virtual_memory_bytes", {}, *p.virtualBytes);
    if (p.openFds) f.Add("process_open_fds", {}, *p.openFds);
    if (p.maxFds) f.Add("process_max_fds", {}, *p.maxFds);
    if (p.startTimeSeconds) f.Add("process_start_time_seconds", {}, *p.startTimeSeconds);
}

}  // namespace

// Works only on its arguments, with no reads or locks of its own. The order of the Add calls does
// not affect the order of families, but within a family the samples follow the order of targets.
std::vector<MetricFamily> BuildFamilies(const std::vector<TargetSnapshot>& targets, const std::string& version,
                                        const FleetStatus& fleet, const ProcessStats& process) {
    Families f;
    AddProcess(f, process);
    f.Add("horix_build_info", {{"version", version}}, 1);
    // Tests for presence first, then takes the value: before SetDiscovery has run there is no
    // sample, while a directory found bad gives 0.
    if (fleet.deviceDirOk) f.Add("horix_exporter_device_dir_ok", {}, *fleet.deviceDirOk ? 1 : 0);
    if (fleet.boardsFound) f.Add("horix_boards", {}, *fleet.boardsFound);
    for (const auto& t : targets) AddTarget(f, t);
    return f.Take();
}

// For board 2 under /dev the text starts with "/dev/horixpci2: ", followed by the problem found
// with that path.
std::string ExplainBoardOpen(const std::string& deviceDir, int board) {
    const std::string path = deviceDir + "/horixpci" + std::to_string(board);
    return path + ": " + BoardModuleConnection::EndpointProblem(path);
}

TargetSet::~TargetSet() { StopAll(); }

void TargetSet::AddBoard(int board) {
    const std::string id = std::to_string(board);
    // Held from the duplicate check to the push, so two calls for the same board cannot both find
    // it missing and start two pollers.
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    for (const auto& p : pollers_)
        if (p->Id() == id) return;
    PollerHooks hooks;
    hooks.log = log_;
    // The board number is captured by value because the hook is kept by the poller and runs after
    // this call has returned.
    hooks.explain = [board](const std::string& call) {
        return call == "HORIX_open" ? ExplainBoardOpen(DefaultDeviceDir(), board) : std::string();
    };
    pollers_.push_back(std::make_unique<TargetPoller>(TargetSnapshot::Kind::Board, id,
                                                      std::make_unique<BoardReader>(board, direct_), interval_,
                                                      std::move(hooks)));
}

void TargetSet::AddSerial(const std::string& port) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    PollerHooks hooks;
    hooks.log = log_;
    pollers_.push_back(std::make_unique<TargetPoller>(TargetSnapshot::Kind::Serial, port,
                                                      std::make_unique<SerialReader>(port, direct_), interval_,
                                                      std::move(hooks)));
}

// Setting stopping_ and emptying the list under one lock leaves no gap in which a target could
// join unnoticed. The waiting happens after the lock is released, so Snapshots() and Size() are
// not held up and simply see an empty set. A second call finds nothing left to stop.
void TargetSet::StopAll() {
    std::vector<std::unique_ptr<TargetPoller>> pollers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pollers.swap(pollers_);
    }
    // Every poller is told first, then each is waited for: the whole stop takes one cycle's
    // bound however many targets hang.
    for (auto& p : pollers) p->RequestStop();
    pollers.clear();
}

void TargetSet::SetDiscovery(int boardsFound, bool deviceDirOk) {
    // Both fields change under one lock, so Fleet() never pairs a new board count with an old
    // directory state.
    std::lock_guard lock(mutex_);
    fleet_.boardsFound = boardsFound;
    fleet_.deviceDirOk = deviceDirOk;
}

FleetStatus TargetSet::Fleet() const {
    std::lock_guard lock(mutex_);
    return fleet_;
}

std::vector<TargetSnapshot> TargetSet::Snapshots() const {
    // Keeps the pollers alive during the loop: StopAll() needs this lock to take them out of the
    // list before destroying them.
    std::lock_guard lock(mutex_);
    std::vector<TargetSnapshot> out;
    out.reserve(pollers_.size());
    for (const auto& p : pollers_) out.push_back(p->Snapshot());
    return out;
}

std::size_t TargetSet::Size() const {
    std::lock_guard lock(mutex_);
    return pollers_.size();
}

// Targets and fleet state are copied under separate locks, so a board found in between may appear
// in one and not yet in the other. Process values are read during the scrape itself. The TargetSet
// is held by reference and must outlive the collector.
std::vector<MetricFamily> MetricsCollector::Collect() const {
    return BuildFamilies(targets_.Snapshots(), version_, targets_.Fleet(), ReadProcessStats());
}

}  // namespace lumetra::exporter
