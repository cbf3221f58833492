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

#include "board_events.h"
#include "clock.h"
#include "daemon_events.h"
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
    // Where the events of each poll go; called on the owner's thread.
    using EventSink = std::function<void(std::vector<ModuleEvent> events)>;

    // Starts the owner's thread, which opens the module with `open` and polls every `interval`
    // of `clock`.
    ModuleOwner(ModuleName name, Opener open, std::chrono::milliseconds interval, Clock& clock = SystemClock());
    // Stops the thread after the job in progress; the connection is closed on it.
    ~ModuleOwner();
    ModuleOwner(const ModuleOwner&) = delete;
    ModuleOwner& operator=(const ModuleOwner&) = delete;

    const ModuleName& Name() const { return name_; }
    // The module as "list" shows it.
    ModuleEntry Entry() const;
    // The last poll's delivery of `read`: its outcome and the records.
    Outcome Polled(ReadId read, ModuleRecords& records) const;
    // Whether a poll has delivered `read` yet.
    bool Delivered(ReadId read) const;
    // Queues `job`; false when the queue is full (a module that hangs stalls only its own clients).
    bool Submit(Job job);
    // From now on the events of every poll go to `sink`.
    void SetEventSink(EventSink sink);

private:
    void Run();
    void Poll(ModuleConnection& connection);
    // The module's events of this poll: lost and back, the board's states, what the reads show.
    std::vector<ModuleEvent> PollEvents(ModuleConnection& connection, const PollSnapshot& before,
                                        const PollSnapshot& after);
    void Publish(std::vector<ModuleEvent> events);

    static constexpr std::size_t kMaxJobs = 64;
    const ModuleName name_;
    const Opener open_;
    const std::chrono::milliseconds interval_;
    Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    PollSnapshot snapshot_;
    ModuleEntry entry_;
    EventSink sink_;
    // The owner thread's own: the board's states as last read, and whether the module was up.
    WatchedStates boardStates_;
    bool up_ = false;
    bool everUp_ = false;
    std::string downReason_;
    std::thread thread_;
};

}  // namespace lumetra::lumetrad
