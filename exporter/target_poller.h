// SPDX-License-Identifier: MIT
// One thread per target: runs its reader on the interval and keeps the last snapshot, which a
// scrape copies at once without waiting on the target. It says once when the target goes down
// and once when it comes back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "event_counter.h"
#include "target_reader.h"
#include "target_snapshot.h"

namespace lumetra::exporter {

struct PollerHooks {
    // Receives the down and back lines (default: standard error, for the journal).
    std::function<void(const std::string&)> log;
    // More about a failed call, for the down line ("/run/horix/horixpci3: No such file or
    // directory"); may be empty.
    std::function<std::string(const std::string& call)> explain;
};

class TargetPoller {
public:
    // Starts the thread; the first cycle runs at once. Until it ends the target shows down.
    TargetPoller(TargetSnapshot::Kind kind, std::string id, std::unique_ptr<TargetReader> reader,
                 std::chrono::milliseconds interval, PollerHooks hooks = {});
    // Stops the thread; waits for a cycle in progress (bounded by the transport).
    ~TargetPoller();
    TargetPoller(const TargetPoller&) = delete;
    TargetPoller& operator=(const TargetPoller&) = delete;

    // Asks the thread to end after the cycle in progress, without waiting: stopping many
    // pollers then takes as long as the slowest cycle, not the sum of them.
    void RequestStop();

    TargetSnapshot Snapshot() const;
    const std::string& Id() const { return id_; }
    // Cycles finished so far.
    std::uint64_t Cycles() const;

    // "board 3" or "serial port /dev/ttyS0", as the log lines name a target.
    static std::string TargetName(TargetSnapshot::Kind kind, const std::string& id);

private:
    void Run();
    void LogTransition(const std::map<std::string, std::uint64_t>& errorsBefore);

    std::string id_;
    std::unique_ptr<TargetReader> reader_;
    std::chrono::milliseconds interval_;
    PollerHooks hooks_;
    TargetSnapshot working_;  // the poller thread's own
    EventBaseline events_;    // the poller thread's own
    std::optional<bool> wasUp_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    TargetSnapshot published_;
    std::uint64_t cycles_ = 0;
    std::thread thread_;
};

}  // namespace lumetra::exporter
