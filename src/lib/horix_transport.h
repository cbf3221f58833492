// SPDX-License-Identifier: MIT
// Board handle and endpoint transport: open, close, device control requests.
#pragma once

#include <chrono>
#include <cstdint>

#include "horix.h"

namespace lumetra {
class Clock;
}

extern "C" {

int HORIX_openImpl(HORIX_BoardObj** board, const char* name);
int HORIX_closeImpl(HORIX_BoardObj* board);
// One device control request for a direction (0 get, 1 set, 2 wait); 18 for another direction.
int HORIX_ioctlImpl(HORIX_BoardObj* board, int direction, void* buffer, uint32_t length);
// The common body of HORIX_get (direction 0) and HORIX_set (direction 1).
int HORIX_transferImpl(int direction, HORIX_BoardObj* board, uint32_t dest, uint32_t msgId,
                       const void* in, uint32_t inLen, void* out, uint32_t outMax, uint32_t* outLen);

}  // extern "C"

namespace horix {

// The bound on waiting for a reply (release, properties, get, set). 10 s unless
// HORIX_REPLY_TIMEOUT_MS says otherwise when a board is opened.
inline constexpr std::chrono::milliseconds kDefaultReplyBound{10000};
inline constexpr const char* kReplyBoundEnv = "HORIX_REPLY_TIMEOUT_MS";

// Test seams: the clock the transport waits on (null = the system clock) and the reply bound
// given to boards opened afterwards (zero = the default or the environment's value).
void SetTransportClock(lumetra::Clock* clock);
void SetReplyBound(std::chrono::milliseconds bound);

}  // namespace horix
