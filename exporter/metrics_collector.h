// Turns the pollers' last snapshots into metric families; a scrape never waits on a board.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include "target_poller.h"
#include "target_snapshot.h"

namespace lumetra::exporter {

// Every metric of the catalog that has samples, in catalog order.
std::vector<prometheus::MetricFamily> BuildFamilies(const std::vector<TargetSnapshot>& targets,
                                                    const std::string& version);

// The targets being polled; boards join as they are found and stay (shown down when gone).
class TargetSet {
public:
    explicit TargetSet(std::chrono::milliseconds interval) : interval_(interval) {}
    // Starts polling board N unless it is polled already.
    void AddBoard(int board);
    void AddSerial(const std::string& port);
    std::vector<TargetSnapshot> Snapshots() const;
    std::size_t Size() const;

private:
    std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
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
