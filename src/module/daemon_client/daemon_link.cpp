// SPDX-License-Identifier: MIT
// lumetrad's socket on this host.
#include "daemon_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumetra {

// Owns the stream's descriptor: Connect closes any old one and stores the new one only once it is
// connected, and the -1 set here makes a repeated Close do nothing.
void DaemonLink::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::string DaemonLink::GoneReason() {
    Close();
    return "lumetrad went away";
}

std::string SocketDaemonLink::Connect() {
    Close();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminator must fit too: with a 108-byte sun_path, 107 characters pass and 108 are
    // refused.
    if (path_.empty() || path_.size() >= sizeof addr.sun_path) return "lumetrad's socket path is empty or too long";
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved first, because close may change errno.
        const int e = errno;
        close(fd);
        return "cannot reach lumetrad at " + path_ + ": " + std::strerror(e);
    }
    fd_ = fd;
    return {};
}

}  // namespace lumetra
