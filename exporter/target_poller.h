// One thread per target: runs its reader on the interval and keeps the last snapshot, which a
// scrape copies at once without waiting on the target.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "target_reader.h"
#include "target_snapshot.h"

namespace lumetra::exporter {

class TargetPoller {
public:
    // Starts the thread; the first cycle runs at once. Until it ends the target shows down.
    TargetPoller(TargetSnapshot::Kind kind, std::string id, std::unique_ptr<TargetReader> reader,
                 std::chrono::milliseconds interval);
    // Stops the thread; waits for a cycle in progress (bounded by the transport).
    ~TargetPoller();
    TargetPoller(const TargetPoller&) = delete;
    TargetPoller& operator=(const TargetPoller&) = delete;

    TargetSnapshot Snapshot() const;
    const std::string& Id() const { return id_; }
    // Cycles finished so far.
    std::uint64_t Cycles() const;

private:
    void Run();

    std::string id_;
    std::unique_ptr<TargetReader> reader_;
    std::chrono::milliseconds interval_;
    TargetSnapshot working_;  // the poller thread's own

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    TargetSnapshot published_;
    std::uint64_t cycles_ = 0;
    std::thread thread_;
};

}  // namespace lumetra::exporter
