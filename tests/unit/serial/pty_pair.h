// SPDX-License-Identifier: MIT
// A pseudo-terminal pair for tests and benchmarks: the code under test opens the slave path,
// the test plays the peer on the master.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <unistd.h>

class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pty name");
        slave_ = name;
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slave_; }
    int Master() const { return master_; }
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // Writes all of `bytes` to the master.
    void Send(const std::string& bytes) const {
        std::size_t off = 0;
        while (off < bytes.size()) {
            ssize_t n = ::write(master_, bytes.data() + off, bytes.size() - off);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("pty write failed");
            off += static_cast<std::size_t>(n);
        }
    }

    // Reads what arrives on the master until `want` bytes came or `timeoutMs` passed without any.
    std::string Receive(std::size_t want, int timeoutMs = 2000) const {
        std::string got;
        char buf[512];
        while (got.size() < want) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) break;
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Waits until the slave side sees `count` queued bytes after a Send (the pty moves data on a
    // kernel worker, so it is not always there the instant write returns).
    static bool WaitQueued(int slaveFd, int count, int timeoutMs = 2000);

private:
    int master_ = -1;
    std::string slave_;
};

#include <sys/ioctl.h>
#include <chrono>
#include <thread>

inline bool PtyPair::WaitQueued(int slaveFd, int count, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int queued = 0;
        if (::ioctl(slaveFd, FIONREAD, &queued) == 0 && queued >= count) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
