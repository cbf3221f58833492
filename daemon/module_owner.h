// SPDX-License-Identifier: MIT
// One module's owner: the one thread that opens, uses and closes its connection, polls its
// reads once per interval and carries out what clients asked of it, one job at a time.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "daemon_protocol.h"
#include "module_connection.h"

namespace lumetra::lumetrad {

// The module's reads as the last poll left them.
struct PollSnapshot {
    ModuleRecords records{};
    std::array<Outcome, kReadCount> outcomes{};
    std::array<bool, kReadCount> known{};  // which reads have ever been delivered
};

class ModuleOwner {
public:
    using Opener = std::function<Opened()>;
    // A job runs on the owner's thread with the connection (null while it could not be
    // opened) and the last poll.
    using Job = std::function<void(ModuleConnection* connection, PollSnapshot& snapshot)>;

    // Starts the owner's thread, which opens the module with `open` and polls every `interval`.
    ModuleOwner(ModuleName name, Opener open, std::chrono::milliseconds interval);
    // Stops the thread after the job in progress; the connection is closed on it.
    ~ModuleOwner();
    ModuleOwner(const ModuleOwner&) = delete;
    ModuleOwner& operator=(const ModuleOwner&) = delete;

    const ModuleName& Name() const { return name_; }
    // The module as "list" shows it.
    ModuleEntry Entry() const;
    // The last poll's delivery of `read`: its outcome and the records.
    Outcome Polled(ReadId read, ModuleRecords& records) const;
    // Queues `job`; false when the queue is full (a module that hangs stalls only its own clients).
    bool Submit(Job job);

private:
    void Run();
    void Poll(ModuleConnection& connection);

    static constexpr std::size_t kMaxJobs = 64;
    const ModuleName name_;
    const Opener open_;
    const std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    PollSnapshot snapshot_;
    ModuleEntry entry_;
    std::thread thread_;
};

}  // namespace lumetra::lumetrad
