// SPDX-License-Identifier: MIT
// The owner thread of one module.
#include "module_owner.h"

#include <algorithm>
#include <utility>

#include "module_events.h"

namespace lumetra::lumetrad {

// A single thread opens the module, polls its reads at each interval and runs queued jobs in
// between, so the calls made here on the connection all come from that thread. Other threads see
// copies of snapshot_ and entry_ taken under mutex_, and reach the loop through jobs_, stopping_
// and wake_. Poll reads into a private copy, stores it, and passes old and new to PollEvents,
// whose events Publish gives to the sink. boardStates_, up_, everUp_ and downReason_ are used on
// the owner thread alone and need no lock.
ModuleOwner::ModuleOwner(ModuleName name, Opener open, std::chrono::milliseconds interval, Clock& clock)
    : name_(std::move(name)), open_(std::move(open)), interval_(interval), clock_(clock) {
    entry_.name = name_;
    // Board 1, instance 0 is "1-0" until the opened connection supplies its own label.
    entry_.label = name_.serial ? name_.port : std::to_string(name_.board) + "-" + std::to_string(name_.instance);
    entry_.lost = true;
    entry_.downReason = "not opened yet";
    const Transport carrier = name_.serial ? Transport::Serial : Transport::Board;
    // Polled() may be called before the first poll has finished; it then returns this refusal
    // instead of a default outcome.
    for (Outcome& o : snapshot_.outcomes) o = Outcome::Refused(carrier, "lumetrad: the module has not been read yet");
    // Started last, because Run uses the fields filled above at once and they are written here
    // without the lock.
    thread_ = std::thread([this] { Run(); });
}

ModuleOwner::~ModuleOwner() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the loop cannot miss it between testing its condition and
        // going to sleep. Jobs still queued are dropped without being run.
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
    // Records and outcome are copied under one lock, so they belong together. The records are
    // filled in even when the outcome is a failure, so the caller must look at the outcome first.
    records = snapshot_.records;
    return snapshot_.outcomes[static_cast<std::size_t>(read)];
}

bool ModuleOwner::Delivered(ReadId read) const {
    std::lock_guard lock(mutex_);
    // Polls never clear this flag: it stays true while the module is down, when Polled() already
    // refuses.
    return snapshot_.known[static_cast<std::size_t>(read)];
}

bool ModuleOwner::Submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        // The job in progress has left the queue and does not count: with 64 waiting, the next one
        // is refused.
        if (stopping_ || jobs_.size() >= kMaxJobs) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    return true;
}

void ModuleOwner::SetEventSink(EventSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void ModuleOwner::Publish(std::vector<ModuleEvent> events) {
    if (events.empty()) return;
    EventSink sink;
    {
        std::lock_guard lock(mutex_);
        // The sink is copied and called without the lock, so it may call Entry() or Polled() on
        // this owner without deadlocking.
        sink = sink_;
    }
    if (sink) sink(std::move(events));
}

std::vector<ModuleEvent> ModuleOwner::PollEvents(ModuleConnection& connection, const PollSnapshot& before,
                                                 const PollSnapshot& after) {
    const std::string time = EventTimeNow();
    std::vector<ModuleEvent> events;
    if (connection.Lost()) {
        // Only the step from up to down makes an event: a module that stays down is reported once,
        // one that was never up not at all.
        if (up_) {
            std::string reason = connection.DownReason();
            ModuleEvent lost;
            lost.kind = "module_lost";
            lost.time = time;
            lost.module = name_;
            lost.after = reason.empty() ? "the connection broke" : reason;
            downReason_ = lost.after.get<std::string>();
            events.push_back(std::move(lost));
        }
        up_ = false;
        return events;
    }
    // everUp_ keeps the first successful poll from being announced as a return.
    if (!up_ && everUp_) {
        ModuleEvent back;
        back.kind = "module_back";
        back.time = time;
        back.module = name_;
        back.before = downReason_;
        events.push_back(std::move(back));
    }
    up_ = everUp_ = true;
    if (connection.Board()) {
        const WatchedStates fresh = ReadWatchedStates(connection);
        for (ModuleEvent& e : BoardStateChanges(name_, boardStates_, fresh, time)) events.push_back(std::move(e));
        // Must follow the comparison, which still needs the old states.
        KeepKnownStates(boardStates_, fresh);
    }
    for (ModuleEvent& e : PollChanges(name_, {before.records, before.known}, {after.records, after.known}, time))
        events.push_back(std::move(e));
    return events;
}

void ModuleOwner::Poll(ModuleConnection& connection) {
    if (connection.Lost() && connection.Recover() == LinkStep::StillDown) {
        {
            std::lock_guard lock(mutex_);
            entry_.lost = true;
            entry_.downReason = connection.DownReason();
            // Values read before the module was lost are not its values now: a read from the poll
            // fails as long as it is down.
            const Transport carrier = name_.serial ? Transport::Serial : Transport::Board;
            for (Outcome& o : snapshot_.outcomes)
                if (o) o = Outcome::Refused(carrier, "lumetrad: the module is down");
        }
        // Empty snapshots are enough: PollEvents returns before comparing reads while the
        // connection is lost.
        Publish(PollEvents(connection, {}, {}));
        return;
    }
    connection.Drain();
    PollSnapshot before;
    {
        std::lock_guard lock(mutex_);
        before = snapshot_;
    }
    // Starting from the old records keeps the values of fields that a read does not fill. The
    // reads then run without the lock, so a slow module does not hold up Entry() or Polled().
    PollSnapshot after = before;
    for (std::size_t i = 0; i < kReadCount; ++i) after.outcomes[i] = connection.Read(static_cast<ReadId>(i), after.records);
    // Compared are the reads of this poll only; one that failed keeps what was known.
    PollSnapshot seen = after;
    // `seen` marks what this poll delivered, `after` what any poll ever did. A read that worked
    // before and fails now is false in `seen` and true in `after`: no event now, and the next
    // success is compared with the value kept.
    for (std::size_t i = 0; i < kReadCount; ++i) seen.known[i] = after.outcomes[i].Ok();
    for (std::size_t i = 0; i < kReadCount; ++i) after.known[i] = after.known[i] || after.outcomes[i].Ok();
    {
        std::lock_guard lock(mutex_);
        snapshot_.records = after.records;
        snapshot_.outcomes = after.outcomes;
        snapshot_.known = after.known;
        entry_.lost = connection.Lost();
        entry_.downReason = connection.DownReason();
    }
    // Published after storing, so a client that reacts to an event and asks for the poll does not
    // get the older values.
    Publish(PollEvents(connection, before, seen));
}

void ModuleOwner::Run() {
    Opened opened;
    ModuleConnection* connection = nullptr;
    const auto open = [&] {
        // `opened` owns the connection and `connection` only points into it. The lock is taken
        // after opening, which may take long; entry_.lost stays true until a poll succeeds.
        opened = open_();
        connection = opened.connection.get();
        if (connection != nullptr && !name_.serial) connection->SelectInstance(name_.instance);
        std::lock_guard lock(mutex_);
        entry_.label = connection != nullptr ? connection->Label() : entry_.label;
        entry_.downReason = opened.problem;
    };
    // Opened at the first poll, which is due at once and comes before any job.
    auto nextPoll = clock_.Now();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // An overdue poll would give a negative wait; zero makes the loop go on at once.
            const auto left = std::max(nextPoll - clock_.Now(), Clock::TimePoint::duration::zero());
            wake_.wait_for(lock, left, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            // A poll that is due goes first: clients that keep the owner busy do not hold back
            // the values and events of every other.
            if (!jobs_.empty() && clock_.Now() < nextPoll) {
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
            // Runs unlocked, so clients can still queue jobs and read the last poll meanwhile.
            job(connection, snapshot);
            std::lock_guard lock(mutex_);
            // Overwriting the whole snapshot loses nothing, as only this thread writes it. What a
            // job stored becomes the "before" of the next poll.
            snapshot_ = snapshot;
            continue;
        }
        if (clock_.Now() >= nextPoll) {
            // A module that could not be opened is tried again at every poll.
            if (connection == nullptr) open();
            if (connection != nullptr) Poll(*connection);
            // Counted from the end of the poll: with a 1 s interval, a poll that takes 3 s is
            // followed by the next 4 s after its start, and missed ones are not made up.
            nextPoll = clock_.Now() + interval_;
        }
    }
    if (connection != nullptr) connection->Close();
}

}  // namespace lumetra::lumetrad
