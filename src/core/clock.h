// SPDX-License-Identifier: MIT
// The one clock of the program: every fixed wait goes through it so tests can drive time.
#pragma once

#include <chrono>

namespace lumetra {

class Clock {
public:
    using Ms = std::chrono::milliseconds;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint Now() = 0;
    // Waits for d to pass.
    virtual void SleepFor(Ms d) = 0;
    // Waits until fd has input or `timeout` has passed; true when fd is readable.
    // A negative fd just waits the timeout.
    virtual bool WaitReadable(int fd, Ms timeout) = 0;
    // True when the owner of this clock has no time left for the wait in progress (a command's
    // own time-out ran out): loops waiting for an answer give up at once instead of polling on.
    virtual bool RanOut() { return false; }
};

// The real clock (steady_clock, nanosleep, poll).
Clock& SystemClock();

// Virtual time for tests: sleeps advance the clock at once; WaitReadable looks at
// fd without blocking and, when nothing is there, advances by the whole timeout.
class VirtualClock : public Clock {
public:
    TimePoint Now() override { return now_; }
    void SleepFor(Ms d) override;
    bool WaitReadable(int fd, Ms timeout) override;

    void Advance(Ms d) { now_ += d; }
    Ms Elapsed() const { return std::chrono::duration_cast<Ms>(now_ - TimePoint{}); }
    int Sleeps() const { return sleeps_; }

private:
    TimePoint now_{};
    int sleeps_ = 0;
};

}  // namespace lumetra
