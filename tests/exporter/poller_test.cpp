// SPDX-License-Identifier: MIT
// The poller with a scripted reader: the down and back lines and their reasons, the event
// totals across a reconnect, and a stop that does not wait for the targets one after another.
#include <gtest/gtest.h>

#include <functional>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "target_poller.h"

using namespace lumetra::exporter;

namespace {

// One scripted outcome per cycle; a cycle waits until the test hands it its outcome.
struct Step {
    bool up;
    const char* failedCall;  // counted as failed in this cycle, or null
    bool values;             // leaves values (a cycle that lost the target leaves none)
    std::uint64_t events;    // the reader's raw total of every event
};

class ScriptedReader final : public TargetReader {
public:
    void ReadCycle(TargetSnapshot& s) override {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return closed_ || !steps_.empty(); });
        if (steps_.empty()) return;  // closed: the cycle ends at once
        const Step step = steps_.front();
        steps_.pop_front();
        s.ClearValues();
        s.up = step.up;
        if (step.failedCall != nullptr) {
            ++s.readErrors[step.failedCall];
            // A read's failure is told with its status, as the readers tell it; an open's is not.
            if (std::string(step.failedCall) == "read")
                s.lastFailures["read"] = "read failed, status 14: a device control request failed";
        }
        if (step.values) s.synchronized = 1;
        s.events = std::array<std::uint64_t, 5>{step.events, 0, 0, 0, 0};
        ++done_;
        wake_.notify_all();
    }
    const std::vector<const char*>& CallNames() const override {
        static const std::vector<const char*> names{"open", "read"};
        return names;
    }
    void Push(Step step) {
        std::lock_guard lock(mutex_);
        steps_.push_back(step);
        wake_.notify_all();
    }
    // Waits until `n` scripted cycles have run.
    void WaitDone(int n) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return done_ >= n; });
    }
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Step> steps_;
    int done_ = 0;
    bool closed_ = false;
};

struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex);
        return lines;
    }
    // Hooks that note every line the poller logs here, and explain a failed call with `explain`.
    PollerHooks Hooks(std::function<std::string(const std::string&)> explain) {
        PollerHooks hooks;
        hooks.log = [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
        hooks.explain = std::move(explain);
        return hooks;
    }
};

}  // namespace

TEST(Poller, SaysOnceWhenATargetGoesDownAndOnceWhenItComesBack) {
    auto reader = std::make_unique<ScriptedReader>();
    ScriptedReader* script = reader.get();
    Log log;
    PollerHooks hooks = log.Hooks([](const std::string& call) { return call == "open" ? std::string("gone away") : ""; });
    TargetPoller poller(TargetSnapshot::Kind::Board, "4", std::move(reader), std::chrono::milliseconds(0),
                        std::move(hooks));
    const Step steps[] = {
        {true, nullptr, true, 0},   // first cycle up: nothing said
        {true, nullptr, true, 1},   // an event while connected
        {false, "read", false, 1},  // lost
        {false, "open", false, 1},  // still down: nothing more said
        {true, nullptr, true, 5},   // back, reset meanwhile: the reader counts four moved stamps
        {true, nullptr, true, 6},
    };
    int n = 0;
    for (const Step& step : steps) {
        script->Push(step);
        script->WaitDone(++n);
    }
    script->Close();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "board 4 is down: read failed, status 14: a device control request failed",
                               "board 4 is up again"}));
    // The snapshot is published after the reader returns: wait for the last one.
    while (poller.Cycles() < 6) std::this_thread::yield();
    const TargetSnapshot s = poller.Snapshot();
    ASSERT_TRUE(s.events.has_value());
    EXPECT_EQ((*s.events)[0], 2u) << "one event before the outage, one after; the reconnect counts none";
}

TEST(Poller, FirstCycleDownIsSaidWithItsReason) {
    auto reader = std::make_unique<ScriptedReader>();
    ScriptedReader* script = reader.get();
    Log log;
    PollerHooks hooks =
        log.Hooks([](const std::string& call) { return call == "open" ? std::string("/run/horix/x: gone") : ""; });
    TargetPoller poller(TargetSnapshot::Kind::Serial, "/dev/ttyS3", std::move(reader), std::chrono::milliseconds(0),
                        std::move(hooks));
    script->Push({false, "open", false, 0});
    script->WaitDone(1);
    script->Push({false, "open", false, 0});
    script->WaitDone(2);
    script->Close();
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"serial port /dev/ttyS3 is down: open failed (/run/horix/x: gone)"}));
}

// Four targets whose cycles hang until released: the set tells all four to stop before it
// waits for any, so each is released by the stop request of its own and none waits for another.
TEST(Poller, StopAllTellsEveryPollerBeforeWaiting) {
    struct HangingReader final : TargetReader {
        std::mutex* mutex;
        std::condition_variable* wake;
        int* stopRequests;
        int* inCycle;
        void ReadCycle(TargetSnapshot&) override {
            std::unique_lock lock(*mutex);
            ++*inCycle;
            wake->notify_all();
            // Ends only once every poller has been asked to stop: a one-by-one stop would
            // wait here for ever.
            wake->wait(lock, [&] { return *stopRequests == 4; });
        }
        const std::vector<const char*>& CallNames() const override {
            static const std::vector<const char*> none;
            return none;
        }
    };
    std::mutex mutex;
    std::condition_variable wake;
    int stopRequests = 0, inCycle = 0;
    std::vector<std::unique_ptr<TargetPoller>> pollers;
    for (int i = 0; i < 4; ++i) {
        auto r = std::make_unique<HangingReader>();
        r->mutex = &mutex;
        r->wake = &wake;
        r->stopRequests = &stopRequests;
        r->inCycle = &inCycle;
        pollers.push_back(std::make_unique<TargetPoller>(TargetSnapshot::Kind::Board, std::to_string(i), std::move(r),
                                                         std::chrono::milliseconds(1000)));
    }
    {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return inCycle == 4; });
    }
    for (auto& p : pollers) {
        p->RequestStop();
        std::lock_guard lock(mutex);
        ++stopRequests;
        wake.notify_all();
    }
    pollers.clear();  // joins: returns because every cycle has been released
    EXPECT_EQ(inCycle, 4) << "no cycle after the stop request";
}
