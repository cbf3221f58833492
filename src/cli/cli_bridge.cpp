// SPDX-License-Identifier: MIT
// Joins standard input and output to lumetrad's socket, both ways at once, each through a
// bounded buffer: a side that does not take what it is given holds up only the other's reads.
#include "cli_bridge.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli_output.h"
#include "daemon_link.h"
#include "daemon_module_connection.h"

namespace lumetra::cli {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// What was read from one side and not yet written to the other.
struct Carried {
    std::vector<char> data = std::vector<char>(kChunk);
    std::size_t start = 0, end = 0;
    bool ended = false;  // its source has closed
    bool Empty() const { return start == end; }
    void Took(std::size_t n) {
        start += n;
        if (start == end) start = end = 0;
    }
};

bool Again(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

int Failed(const char* what, int e) {
    std::fprintf(stderr, "lumetractl: bridge: %s: %s\n", what, std::strerror(e));
    return kFailed;
}

// A failure on lumetrad's socket: its end when lumetrad closed it.
int SocketFailed(int e) {
    if (e != EPIPE && e != ECONNRESET) return Failed("lumetrad's socket", e);
    std::fprintf(stderr, "lumetractl: lumetrad went away\n");
    return kFailed;
}

}  // namespace

int Bridge() {
    const char* named = std::getenv("LUMETRA_SOCKET");
    SocketDaemonLink link(named != nullptr && *named != '\0' ? named : kDefaultDaemonSocket);
    if (std::string why = link.Connect(); !why.empty()) {
        std::fprintf(stderr, "lumetractl: %s\n", why.c_str());
        return kFailed;
    }
    // A reader that went away is an error of the write, not the end of the program.
    signal(SIGPIPE, SIG_IGN);
    const int sock = link.Fd();
    Carried toDaemon, toOutput;
    bool halfClosed = false;
    for (;;) {
        // Standard input's end goes on to lumetrad once everything before it has.
        if (toDaemon.ended && toDaemon.Empty() && !halfClosed) {
            halfClosed = true;
            if (shutdown(sock, SHUT_WR) != 0 && errno != ENOTCONN) return SocketFailed(errno);
        }
        if (toOutput.ended && toOutput.Empty()) return kDone;
        pollfd fds[3] = {
            {STDIN_FILENO, static_cast<short>(!toDaemon.ended && toDaemon.Empty() ? POLLIN : 0), 0},
            {sock, static_cast<short>((!toOutput.ended && toOutput.Empty() ? POLLIN : 0) | (toDaemon.Empty() ? 0 : POLLOUT)), 0},
            {STDOUT_FILENO, static_cast<short>(toOutput.Empty() ? 0 : POLLOUT), 0},
        };
        // A side with nothing asked of it is not looked at (poll skips a negative descriptor),
        // so that its hang-up does not wake the loop again and again; standard output stays,
        // to learn that its reader went away.
        for (int i = 0; i < 2; ++i)
            if (fds[i].events == 0) fds[i].fd = -1;
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return Failed("poll", errno);
        }
        if (fds[0].revents != 0) {
            const ssize_t n = read(STDIN_FILENO, toDaemon.data.data(), kChunk);
            if (n < 0 && !Again(errno)) return Failed("standard input", errno);
            if (n == 0) toDaemon.ended = true;
            if (n > 0) toDaemon.end = static_cast<std::size_t>(n);
        }
        if (fds[1].revents & POLLOUT || (!toDaemon.Empty() && fds[1].revents & (POLLERR | POLLHUP))) {
            const ssize_t n = send(sock, toDaemon.data.data() + toDaemon.start, toDaemon.end - toDaemon.start,
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && !Again(errno)) return SocketFailed(errno);
            if (n > 0) toDaemon.Took(static_cast<std::size_t>(n));
        }
        if (toOutput.Empty() && !toOutput.ended && fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = recv(sock, toOutput.data.data(), kChunk, MSG_DONTWAIT);
            if (n < 0 && !Again(errno)) return SocketFailed(errno);
            if (n == 0) toOutput.ended = true;
            if (n > 0) toOutput.end = static_cast<std::size_t>(n);
        }
        // Nobody reads what lumetrad says any more: the session is over.
        if (toOutput.Empty() && fds[2].revents & (POLLERR | POLLHUP)) return kDone;
        if (fds[2].revents != 0 && !toOutput.Empty()) {
            // No more than a pipe takes at once, so that the write does not wait.
            const std::size_t size = std::min<std::size_t>(toOutput.end - toOutput.start, PIPE_BUF);
            const ssize_t n = write(STDOUT_FILENO, toOutput.data.data() + toOutput.start, size);
            if (n < 0 && !Again(errno)) return Failed("standard output", errno);
            if (n > 0) toOutput.Took(static_cast<std::size_t>(n));
        }
    }
}

}  // namespace lumetra::cli
