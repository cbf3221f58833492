// SPDX-License-Identifier: MIT
// The timing of a serial line in both directions: a byte takes its wire time to cross, bytes
// queue behind each other, and nothing arrives before it has crossed. Times are nanoseconds of
// any monotonic clock, so that the rules can be checked in virtual time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace horixsim {

// One byte of 8N1 is ten bit times: 86.8 microseconds at 115200 baud.
constexpr int64_t kByteNs115200 = 1000000000LL * 10 / 115200;

class LinePace {
public:
    // byteNs 0: no pacing, everything crosses at once.
    explicit LinePace(int64_t byteNs) : byteNs_(byteNs) {}

    // Host to module: `count` bytes were read at nowNs. The host wrote them just before, so they
    // start crossing then, or once the bytes ahead of them have crossed. Returns the time the
    // first of them started; byte i has crossed at ReceivedAt(start, i).
    int64_t Receive(int64_t nowNs, size_t count);
    int64_t ReceivedAt(int64_t startNs, size_t index) const {
        return startNs + static_cast<int64_t>(index + 1) * byteNs_;
    }

    // Module to host: bytes that may not start crossing before notBeforeNs; they follow
    // whatever is still on its way.
    void Queue(std::string bytes, int64_t notBeforeNs);
    // The front bytes that have crossed by nowNs and are not handed out yet.
    std::string_view Due(int64_t nowNs) const;
    // The first n bytes of Due() went out.
    void Sent(size_t n);
    // The rest of the line being sent is lost (nobody reads and the buffer is full).
    void DropFront();
    // When the next byte has crossed; INT64_MAX when nothing waits.
    int64_t NextNs() const;
    bool Idle() const { return out_.empty(); }

private:
    struct Line {
        std::string bytes;
        int64_t startNs;
        size_t sent = 0;
    };
    int64_t byteNs_;
    int64_t rxFreeNs_ = 0;  // when the host-to-module direction is free again
    int64_t txFreeNs_ = 0;  // when the module-to-host direction is free again
    std::deque<Line> out_;
};

}  // namespace horixsim
