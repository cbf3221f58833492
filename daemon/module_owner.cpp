// SPDX-License-Identifier: MIT
// The owner thread of one module.
#include "module_owner.h"

#include <utility>

namespace lumetra::lumetrad {

ModuleOwner::ModuleOwner(ModuleName name, Opener open, std::chrono::milliseconds interval)
    : name_(std::move(name)), open_(std::move(open)), interval_(interval) {
    entry_.name = name_;
    entry_.label = name_.serial ? name_.port : std::to_string(name_.board) + "-" + std::to_string(name_.instance);
    entry_.lost = true;
    entry_.downReason = "not opened yet";
    const Transport carrier = name_.serial ? Transport::Serial : Transport::Board;
    for (Outcome& o : snapshot_.outcomes) o = Outcome::Refused(carrier, "lumetrad: the module has not been read yet");
    thread_ = std::thread([this] { Run(); });
}

ModuleOwner::~ModuleOwner() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

ModuleEntry ModuleOwner::Entry() const {
    std::lock_guard lock(mutex_);
    return entry_;
}

Outcome ModuleOwner::Polled(ReadId read, ModuleRecords& records) const {
    std::lock_guard lock(mutex_);
    records = snapshot_.records;
    return snapshot_.outcomes[static_cast<std::size_t>(read)];
}

bool ModuleOwner::Submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= kMaxJobs) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    return true;
}

void ModuleOwner::Poll(ModuleConnection& connection) {
    if (connection.Lost() && connection.Recover() == LinkStep::StillDown) {
        std::lock_guard lock(mutex_);
        entry_.lost = true;
        entry_.downReason = connection.DownReason();
        // Values read before the module was lost are not its values now: a read from the poll
        // fails as long as it is down.
        const Transport carrier = name_.serial ? Transport::Serial : Transport::Board;
        for (Outcome& o : snapshot_.outcomes)
            if (o) o = Outcome::Refused(carrier, "lumetrad: the module is down");
        return;
    }
    connection.Drain();
    ModuleRecords records;
    {
        std::lock_guard lock(mutex_);
        records = snapshot_.records;
    }
    std::array<Outcome, kReadCount> outcomes{};
    for (std::size_t i = 0; i < kReadCount; ++i) outcomes[i] = connection.Read(static_cast<ReadId>(i), records);
    std::lock_guard lock(mutex_);
    snapshot_.records = records;
    snapshot_.outcomes = outcomes;
    for (std::size_t i = 0; i < kReadCount; ++i) snapshot_.known[i] = snapshot_.known[i] || outcomes[i].Ok();
    entry_.lost = connection.Lost();
    entry_.downReason = connection.DownReason();
}

void ModuleOwner::Run() {
    Opened opened = open_();
    ModuleConnection* connection = opened.connection.get();
    {
        std::lock_guard lock(mutex_);
        entry_.label = connection != nullptr ? connection->Label() : entry_.label;
        entry_.downReason = opened.problem;
    }
    if (connection != nullptr && !name_.serial) connection->SelectInstance(name_.instance);
    auto nextPoll = std::chrono::steady_clock::now();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, nextPoll, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
        }
        if (job) {
            // The snapshot is the owner's own between polls; jobs see and update it here.
            PollSnapshot snapshot;
            {
                std::lock_guard lock(mutex_);
                snapshot = snapshot_;
            }
            job(connection, snapshot);
            std::lock_guard lock(mutex_);
            snapshot_ = snapshot;
            continue;
        }
        if (std::chrono::steady_clock::now() >= nextPoll) {
            if (connection != nullptr) Poll(*connection);
            nextPoll = std::chrono::steady_clock::now() + interval_;
        }
    }
    if (connection != nullptr) connection->Close();
}

}  // namespace lumetra::lumetrad
