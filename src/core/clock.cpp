// SPDX-License-Identifier: MIT
// System and virtual implementations of the clock seam.
#include "clock.h"

#include <cerrno>
#include <poll.h>
#include <thread>

namespace lumetra {
namespace {

bool PollReadable(int fd, int timeoutMs) {
    if (fd < 0) {
        // Sleeping here keeps a caller that loops without a descriptor from spinning.
        if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int rc = ::poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        // Hang-up and error count as readable, so the caller's next read meets the end or the
        // error; POLLNVAL alone gives false.
        return rc > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

class RealClock final : public Clock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void SleepFor(Ms d) override { std::this_thread::sleep_for(d); }
    bool WaitReadable(int fd, Ms timeout) override {
        return PollReadable(fd, static_cast<int>(timeout.count()));
    }
};

}  // namespace

Clock& SystemClock() {
    // Built on the first call; every caller shares this one object.
    static RealClock clock;
    return clock;
}

void VirtualClock::SleepFor(Ms d) {
    ++sleeps_;
    now_ += d;
}

bool VirtualClock::WaitReadable(int fd, Ms timeout) {
    // Ready input leaves virtual time and the sleep count unchanged; otherwise a 500 ms timeout
    // adds 500 ms and one sleep.
    if (fd >= 0 && PollReadable(fd, 0)) return true;
    ++sleeps_;
    now_ += timeout;
    return false;
}

}  // namespace lumetra
