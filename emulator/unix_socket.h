// SPDX-License-Identifier: MIT
// Unix stream sockets of the emulator: listening in the device dir, whole reads and writes
// that give up when the program stops.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>

namespace horixsim {

// Creates a listening socket at path with exactly `mode`, owned by `group` unless that is
// (gid_t)-1. A socket left behind by a program
// that is gone is replaced; a path that a live program serves, or that is not a socket, is
// refused with a clear reason in *why. Returns the descriptor or -1.
int ListenUnix(const std::string& path, mode_t mode, std::string* why, gid_t group = static_cast<gid_t>(-1));

// Waits until fd is readable (true), or until stopFd is readable or timeoutMs (< 0: no limit)
// has passed (false).
bool WaitReadable(int fd, int stopFd, int timeoutMs);

// Reads exactly n bytes; false when the peer has gone, on error, when stopFd fires, or when
// nothing arrives for idleMs (< 0: no limit) while bytes are still missing.
bool ReadFull(int fd, void* buf, size_t n, int stopFd, int idleMs = -1);
// Writes all n bytes; false when the peer has gone, on error, or when stopFd fires while the
// peer does not read (a client that never reads cannot hold the program up).
bool WriteFull(int fd, const void* buf, size_t n, int stopFd);

// Sleeps up to ms; returns early (false) when stopFd fires or the peer on watchFd hangs up.
bool SleepUnlessStopped(int ms, int stopFd, int watchFd);

// A failed accept: EMFILE, ENFILE and the like do not go away by themselves, so the caller
// pauses before the next try instead of spinning, and the log gets one line per interval with
// the number of failures. Returns false when stopFd fired during the pause.
class AcceptTrouble {
public:
    explicit AcceptTrouble(std::string what) : what_(std::move(what)) {}
    // Called with errno of a failed accept; true to try again (after a pause if needed).
    bool After(int err, int stopFd);

private:
    std::string what_;
    long failures_ = 0;     // since the last log line
    long long lastLogMs_ = -1;
};

// Connects to the socket at path; -1 with a reason in *why.
int ConnectUnix(const std::string& path, std::string* why);

}  // namespace horixsim
