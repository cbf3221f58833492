// SPDX-License-Identifier: MIT
// Diagnostic output of the emulator.
#include "sim_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace horixsim {

// Formats each message into a 512-byte stack buffer before taking the lock, so longer text is cut
// short and only the write to stderr is serialized.
std::atomic<bool> gVerbose{false};

void Log(const char* fmt, ...) {
    static std::mutex mu;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(mu);
    std::fprintf(stderr, "horix-sim: %s\n", line);
    std::fflush(stderr);
}

}  // namespace horixsim
