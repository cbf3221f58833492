// SPDX-License-Identifier: MIT
// Unix socket helpers of the emulator.
#include "unix_socket.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "sim_log.h"

namespace horixsim {

namespace {

constexpr int kAcceptPauseMs = 100;
constexpr long long kAcceptLogIntervalMs = 5000;

bool FillAddress(const std::string& path, sockaddr_un* addr, std::string* why) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) {
        *why = "socket path too long: " + path;
        return false;
    }
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

int ConnectUnix(const std::string& path, std::string* why) {
    sockaddr_un addr;
    if (!FillAddress(path, &addr, why)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *why = "cannot connect to " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

int ListenUnix(const std::string& path, mode_t mode, std::string* why, gid_t group) {
    sockaddr_un addr;
    if (!FillAddress(path, &addr, why)) return -1;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *why = path + " exists and is not a socket; not touching it";
            return -1;
        }
        std::string ignored;
        int probe = ConnectUnix(path, &ignored);
        if (probe >= 0) {
            close(probe);
            *why = path + " is busy: another program serves it";
            return -1;
        }
        // Nobody answers: a socket left behind by an emulator that did not stop cleanly.
        unlink(path.c_str());
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Bind under a umask that leaves the owner alone, so that the socket is never more open
    // than asked for, not even for a moment; then set the exact mode.
    mode_t old = umask(0177);
    int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int bindErr = errno;
    umask(old);
    if (rc != 0) {
        *why = "cannot create " + path + ": " + std::strerror(bindErr);
        close(fd);
        return -1;
    }
    // The group first, then the mode: the socket is never open to a group it was not meant for.
    if (group != static_cast<gid_t>(-1) && chown(path.c_str(), static_cast<uid_t>(-1), group) != 0) {
        *why = "cannot give " + path + " to group " + std::to_string(group) + ": " + std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    if (chmod(path.c_str(), mode) != 0 || listen(fd, 16) != 0) {
        *why = "cannot set up " + path + ": " + std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    return fd;
}

bool WaitReadable(int fd, int stopFd, int timeoutMs) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        int rc = poll(p, stopFd >= 0 ? 2 : 1, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        if (stopFd >= 0 && (p[1].revents & POLLIN)) return false;
        return p[0].revents != 0;
    }
}

bool ReadFull(int fd, void* buf, size_t n, int stopFd, int idleMs) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        if (!WaitReadable(fd, stopFd, idleMs)) return false;
        ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteFull(int fd, const void* buf, size_t n, int stopFd) {
    auto* p = static_cast<const unsigned char*>(buf);
    while (n > 0) {
        ssize_t put = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The peer's buffer is full: wait for room, or for the program to stop.
            pollfd w[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            int rc = poll(w, stopFd >= 0 ? 2 : 1, -1);
            if (rc < 0 && errno != EINTR) return false;
            if (stopFd >= 0 && (w[1].revents & POLLIN)) return false;
            if (w[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
            continue;
        }
        if (put <= 0) return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool AcceptTrouble::After(int err, int stopFd) {
    if (err == EINTR || err == EAGAIN || err == ECONNABORTED || err == EPROTO) return true;
    ++failures_;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long long nowMs = static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    if (lastLogMs_ < 0 || nowMs - lastLogMs_ >= kAcceptLogIntervalMs) {
        Log("%s: accept failed %ld time%s: %s; pausing before each new try", what_.c_str(), failures_,
            failures_ == 1 ? "" : "s", std::strerror(err));
        failures_ = 0;
        lastLogMs_ = nowMs;
    }
    // Out of descriptors or memory: the listening socket stays readable, so pause rather than
    // spin; the clients already connected are served meanwhile by their own threads.
    return SleepUnlessStopped(kAcceptPauseMs, stopFd, -1);
}

bool SleepUnlessStopped(int ms, int stopFd, int watchFd) {
    pollfd p[2] = {{stopFd, POLLIN, 0}, {watchFd, POLLRDHUP, 0}};
    int count = watchFd >= 0 ? 2 : 1;
    auto until = ms;
    while (until > 0) {
        int step = until > 100 ? 100 : until;
        int rc = poll(p, count, step);
        if (rc < 0 && errno != EINTR) return false;
        if (rc > 0) {
            if (p[0].revents) return false;
            if (count == 2 && (p[1].revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
        }
        until -= step;
    }
    return true;
}

}  // namespace horixsim
