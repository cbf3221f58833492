// SPDX-License-Identifier: MIT
// The real clock, or virtual time while switched over: tests against a live emulator wait for
// real answers, yet pass a wait that must run out without sleeping through it.
#pragma once

#include <poll.h>

#include "clock.h"

namespace lumetra::test {

class SwitchClock : public Clock {
public:
    void SetVirtual(bool on) { virtual_ = on; }

    TimePoint Now() override { return SystemClock().Now() + skipped_; }
    void SleepFor(Ms d) override {
        if (virtual_)
            skipped_ += d;
        else
            SystemClock().SleepFor(d);
    }
    bool WaitReadable(int fd, Ms timeout) override {
        if (!virtual_) return SystemClock().WaitReadable(fd, timeout);
        pollfd p{fd, POLLIN, 0};
        if (fd >= 0 && ::poll(&p, 1, 0) > 0) return true;
        skipped_ += timeout;  // nothing there: the whole wait passes at once
        return false;
    }

private:
    bool virtual_ = false;
    Ms skipped_{0};
};

}  // namespace lumetra::test
