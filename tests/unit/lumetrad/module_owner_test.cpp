// SPDX-License-Identifier: MIT
// A module's owner polls by its clock: stepped time makes a poll, and what the poll sees comes
// out as events; a connection that breaks is told lost, and back once it opens again.
#include "module_owner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace lumetra::lumetrad {
namespace {

// Time that moves only when the test steps it; read by the owner's thread.
class SteppedClock final : public Clock {
public:
    TimePoint Now() override { return TimePoint{} + Ms(ms_.load()); }
    void SleepFor(Ms) override {}
    bool WaitReadable(int, Ms) override { return false; }
    void Advance(Ms d) { ms_ += d.count(); }

private:
    std::atomic<long long> ms_{0};
};

// A module whose values and link the test sets.
class ScriptedModule final : public ModuleConnection {
public:
    struct Script {
        std::mutex mutex;
        ModuleRecords records;
        bool lost = false;
        int polls = 0;  // polls begun: a sound module's drained, a lost one's tried again
    };
    explicit ScriptedModule(Script& script) : script_(script) {}
    Capabilities Abilities() const override { return {}; }
    std::string Label() const override { return "scripted"; }
    LinkWords Words() const override { return {"Scripted module", "at once"}; }
    Outcome Read(ReadId, ModuleRecords& records) override {
        std::lock_guard lock(script_.mutex);
        if (script_.lost) return Outcome::Failed(Transport::Serial, "read", 1);
        records = script_.records;
        return Outcome::Done(Transport::Serial);
    }
    Outcome Write(WriteId, const ModuleRecords&) override { return Outcome::Done(Transport::Serial); }
    Outcome Run(ModuleCommand) override { return Outcome::Done(Transport::Serial); }
    bool Lost() const override {
        std::lock_guard lock(script_.mutex);
        return script_.lost;
    }
    std::string DownReason() const override { return Lost() ? "unplugged" : ""; }
    LinkStep Recover() override {
        std::lock_guard lock(script_.mutex);
        if (!script_.lost) return LinkStep::Sound;
        ++script_.polls;
        return LinkStep::StillDown;
    }
    void Drain() override {
        std::lock_guard lock(script_.mutex);
        ++script_.polls;
    }
    Outcome Close() override { return Outcome::Done(Transport::Serial); }

private:
    Script& script_;
};

class ModuleOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        script_.records.portState.portState = 8;
        owner_ = std::make_unique<ModuleOwner>(
            name_,
            [this] {
                ++opens_;
                if (!openable_) return Opened{nullptr, "no such port", 2};
                return Opened{std::make_unique<ScriptedModule>(script_), "", 0};
            },
            std::chrono::milliseconds(1000), clock_);
        owner_->SetEventSink([this](std::vector<ModuleEvent> events) {
            std::lock_guard lock(mutex_);
            for (ModuleEvent& e : events) kinds_.push_back(e.kind);
            arrived_.notify_all();
        });
    }

    // Whether `done` came true, giving the owner turns a bounded number of times.
    bool Until(const std::function<bool()>& done) {
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            Settle();
        }
        return done();
    }
    // Whether the owner has polled `n` times.
    bool Polls(int n) {
        return Until([this, n] {
            std::lock_guard lock(script_.mutex);
            return script_.polls >= n;
        });
    }
    // Lets the owner's thread run what it has to: a job queued behind it has run when this returns.
    void Settle() {
        std::mutex m;
        std::condition_variable done;
        bool ran = false;
        ASSERT_TRUE(owner_->Submit([&](ModuleConnection*, PollSnapshot&) {
            std::lock_guard lock(m);
            ran = true;
            done.notify_all();
        }));
        std::unique_lock lock(m);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return ran; }));
    }
    // A step of the clock by one interval, and the poll it makes (jobs go first: the owner is
    // given turns until it has polled).
    void NextPoll() {
        int polls;
        {
            std::lock_guard lock(script_.mutex);
            polls = script_.polls;
        }
        clock_.Advance(std::chrono::milliseconds(1000));
        EXPECT_TRUE(Polls(polls + 1));
        Settle();  // its events are out
    }
    std::vector<std::string> Kinds() {
        std::lock_guard lock(mutex_);
        return kinds_;
    }

    const ModuleName name_{true, 0, 0, "/dev/ttyS9"};
    SteppedClock clock_;
    ScriptedModule::Script script_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> kinds_;
    std::atomic<bool> openable_{true};
    std::atomic<int> opens_{0};
    std::unique_ptr<ModuleOwner> owner_;
};

// A module not there when the owner starts.
class ModuleOwnerOfAbsentModuleTest : public ModuleOwnerTest {
protected:
    void SetUp() override {
        openable_ = false;
        ModuleOwnerTest::SetUp();
    }
};

TEST_F(ModuleOwnerTest, PollsGoByItsClockAndTellWhatTheySee) {
    ASSERT_TRUE(Polls(1)) << "the first poll comes at once";
    // Without a step of the clock nothing is read again, however often the owner wakes.
    {
        std::lock_guard lock(script_.mutex);
        script_.records.portState.portState = 3;
    }
    Settle();
    Settle();
    EXPECT_TRUE(Kinds().empty());
    {
        std::lock_guard lock(script_.mutex);
        EXPECT_EQ(script_.polls, 1);
    }
    NextPoll();
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"port_state", "changed"}));

    // Lost, then back; what changed meanwhile follows the return.
    {
        std::lock_guard lock(script_.mutex);
        script_.lost = true;
        script_.records.grandmaster.clockClass = 7;
    }
    NextPoll();
    NextPoll();  // still lost: told once
    {
        std::lock_guard lock(script_.mutex);
        script_.lost = false;
    }
    NextPoll();
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"port_state", "changed", "module_lost", "module_back", "clock_class",
                                                 "changed"}));
    EXPECT_FALSE(owner_->Entry().lost);
}

TEST_F(ModuleOwnerOfAbsentModuleTest, IsOpenedOnceItIsThere) {
    ASSERT_TRUE(Until([this] { return opens_ == 1; }));
    Settle();
    EXPECT_TRUE(owner_->Entry().lost);
    EXPECT_EQ(owner_->Entry().downReason, "no such port");
    // Tried again at the next poll, not before.
    Settle();
    EXPECT_EQ(opens_, 1);
    clock_.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(Until([this] { return opens_ == 2; }));
    EXPECT_TRUE(owner_->Entry().lost);
    openable_ = true;
    clock_.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(Polls(1));
    Settle();
    EXPECT_FALSE(owner_->Entry().lost);
    EXPECT_EQ(owner_->Entry().label, "scripted");
}

}  // namespace
}  // namespace lumetra::lumetrad
