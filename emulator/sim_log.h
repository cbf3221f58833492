// SPDX-License-Identifier: MIT
// Diagnostic lines of the emulator: what -v asks for, on standard error.
#pragma once

#include <atomic>

namespace horixsim {

extern std::atomic<bool> gVerbose;

// printf-style; one line per call, written whole even when several threads log at once.
void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Logs only when -v was given.
#define SIM_TRACE(...)                              \
    do {                                            \
        if (::horixsim::gVerbose.load()) ::horixsim::Log(__VA_ARGS__); \
    } while (0)

}  // namespace horixsim
