// SPDX-License-Identifier: MIT
// Turns the pollers' last snapshots into metric families; a scrape never waits on a board.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include "process_stats.h"
#include "target_poller.h"
#include "target_snapshot.h"

namespace lumetra::exporter {

// What the last look at the device dir found; unknown until it was looked at.
struct FleetStatus {
    std::optional<int> boardsFound;
    std::optional<bool> deviceDirOk;
};

// Every metric of the catalog that has samples, in catalog order. Every label value is valid
// UTF-8 (what cannot be decoded becomes U+FFFD).
std::vector<prometheus::MetricFamily> BuildFamilies(const std::vector<TargetSnapshot>& targets,
                                                    const std::string& version, const FleetStatus& fleet = {},
                                                    const ProcessStats& process = {});

// Why board N's endpoint could not be opened, as far as the file system tells.
std::string ExplainBoardOpen(const std::string& deviceDir, int board);

// The targets being polled; boards join as they are found and stay (shown down when gone).
class TargetSet {
public:
    // `log` receives the pollers' down and back lines (default: standard error).
    // `direct`: every target is opened by the exporter itself, never through lumetrad.
    explicit TargetSet(std::chrono::milliseconds interval, std::function<void(const std::string&)> log = {},
                       bool direct = false)
        : interval_(interval), log_(std::move(log)), direct_(direct) {}
    // Stops every poller (see StopAll).
    ~TargetSet();
    // Starts polling board N unless it is polled already.
    void AddBoard(int board);
    void AddSerial(const std::string& port);
    // Tells every poller to stop at once, then waits for them all; no target joins afterwards.
    void StopAll();
    std::vector<TargetSnapshot> Snapshots() const;
    std::size_t Size() const;
    // The result of the last look at the device dir, served as horix_boards and
    // horix_exporter_device_dir_ok.
    void SetDiscovery(int boardsFound, bool deviceDirOk);
    FleetStatus Fleet() const;

private:
    std::chrono::milliseconds interval_;
    std::function<void(const std::string&)> log_;
    bool direct_ = false;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    FleetStatus fleet_;
    std::vector<std::unique_ptr<TargetPoller>> pollers_;
};

class MetricsCollector final : public prometheus::Collectable {
public:
    MetricsCollector(const TargetSet& targets, std::string version)
        : targets_(targets), version_(std::move(version)) {}
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    const TargetSet& targets_;
    std::string version_;
};

}  // namespace lumetra::exporter
