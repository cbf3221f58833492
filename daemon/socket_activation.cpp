// SPDX-License-Identifier: MIT
// The socket a systemd socket unit passes.
#include "socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lumetra::lumetrad {
namespace {

// Takes over a listening socket passed through the environment. TakeActivatedSocket reads
// LISTEN_PID and LISTEN_FDS, removes them, then checks the count, the descriptor and the socket's
// properties before it changes any flag. A failed check fills problem and leaves fd at -1, so a
// caller must look at problem as well as passed.
constexpr int kFirstPassedFd = 3;

// A decimal number without sign or excess, as systemd writes them; -1 for anything else.
long long DecimalOf(const char* text) {
    // Eighteen digits fit in a long long, so the sum below cannot overflow.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 18) return -1;
    long long n = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return -1;
        n = n * 10 + (*c - '0');
    }
    return n;
}

int SocketOption(int fd, int option) {
    int value = -1;
    socklen_t size = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, option, &value, &size) != 0) return -1;
    return value;
}

}  // namespace

ActivatedSocket TakeActivatedSocket() {
    ActivatedSocket taken;
    const char* fds = std::getenv("LISTEN_FDS");
    const char* pid = std::getenv("LISTEN_PID");
    // A missing or malformed LISTEN_PID gives -1, which no process id equals.
    const bool forUs = fds != nullptr && DecimalOf(pid) == static_cast<long long>(getpid());
    const long long count = forUs ? DecimalOf(fds) : 0;
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDNAMES");
    if (!forUs) return taken;
    taken.passed = true;
    if (count != 1) {
        taken.problem = "systemd passed LISTEN_FDS=" + std::string(fds) + "; lumetrad serves exactly one socket";
        return taken;
    }
    const int fd = kFirstPassedFd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        taken.problem = "the descriptor systemd passed (3) is not a socket";
        return taken;
    }
    // SO_ACCEPTCONN reads 1 once listen() has been called on the socket. A query that fails gives
    // -1, which matches none of the three expected values.
    if (SocketOption(fd, SO_DOMAIN) != AF_UNIX || SocketOption(fd, SO_TYPE) != SOCK_STREAM ||
        SocketOption(fd, SO_ACCEPTCONN) != 1) {
        taken.problem = "the socket systemd passed is not a listening Unix stream socket (ListenStream=PATH)";
        return taken;
    }
    const int flags = fcntl(fd, F_GETFL);
    // The status flags already set are kept and O_NONBLOCK is added to them. FD_CLOEXEC closes the
    // descriptor in programs this process executes.
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        taken.problem = std::string("the socket systemd passed: ") + std::strerror(errno);
        return taken;
    }
    taken.fd = fd;
    return taken;
}

}  // namespace lumetra::lumetrad
