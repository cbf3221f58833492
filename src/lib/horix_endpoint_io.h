// SPDX-License-Identifier: MIT
// Frame exchange with a board endpoint over a Unix stream socket, bounded by the clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace lumetra {
class Clock;
}

namespace horix {

enum class ExchangeResult {
    Completed,  // the endpoint completed the call and sent the buffer back
    Failed,     // the endpoint answered with an error number; the connection is still sound
    Broken,     // no usable answer (gone, silent past the bound, malformed): close the connection
};

// Connects to the socket at `path` within `bound` (an endpoint that accepts no connection
// within it gives ETIMEDOUT); the descriptor, or -1 with errno set.
int ConnectEndpoint(const char* path, lumetra::Clock& clock, std::chrono::milliseconds bound);

// Sends one request frame (code, len, buf) and reads its reply back into buf[len].
// `bound` limits the wait for the reply; a negative bound waits as long as it takes.
// Never touches bytes outside buf[0, len).
ExchangeResult ExchangeFrame(int fd, uint32_t code, uint8_t* buf, uint32_t len, lumetra::Clock& clock,
                             std::chrono::milliseconds bound);

}  // namespace horix
