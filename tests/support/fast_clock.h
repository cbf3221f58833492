// Real time run four times faster, for tests against a live emulator: the channel's 2.1 s
// reply wait lasts about 525 ms, still ample for an emulator that answers within milliseconds.
#pragma once

#include <chrono>
#include <thread>

#include "clock.h"

namespace lumetra::test {

class FastClock : public Clock {
public:
    static constexpr int kScale = 4;
    TimePoint Now() override { return start_ + (std::chrono::steady_clock::now() - start_) * kScale; }
    void SleepFor(Ms d) override { std::this_thread::sleep_for(d / kScale); }
    bool WaitReadable(int fd, Ms timeout) override { return SystemClock().WaitReadable(fd, timeout / kScale); }

private:
    TimePoint start_ = std::chrono::steady_clock::now();
};

}  // namespace lumetra::test
