// SPDX-License-Identifier: MIT
// A running emulator inside a fuzz target: its device dir, boards and stop descriptor, and a
// client that sends bytes to one of its sockets and reads what comes back until it hangs up.
#pragma once

#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "sim.h"
#include "unix_socket.h"

namespace horixsim::fuzz {

// Lives as long as the fuzz target: its servers' threads never end, so it is never destroyed.
inline Sim& TheSim(int boards, int instances) {
    static Sim* sim = [boards, instances] {
        auto* s = new Sim;
        char dir[] = "/tmp/horix-sim-fuzz-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        s->opt.dir = dir;
        // The sockets and the terminal link go with the program; the servers never stop.
        static std::string made = dir;
        std::atexit([] {
            for (const char* name : {"/horixpci0", "/horix-sim.ctl", "/ttyHORIX0"}) unlink((made + name).c_str());
            rmdir(made.c_str());
        });
        s->opt.boards = boards;
        s->opt.instances = instances;
        s->opt.pacing = false;
        s->opt.phaseMs = 1;  // updates and resets pass at once
        s->stopFd = eventfd(0, EFD_CLOEXEC);
        for (int b = 0; b < boards; ++b) s->boards.push_back(std::make_unique<Board>(b, instances, s->opt.phaseMs));
        return s;
    }();
    return *sim;
}

// Connects to `path`, sends data[0, size) while taking in what comes back, then ends its side
// of the stream and reads until the server hangs up. False when the server cannot be reached.
inline bool Converse(const std::string& path, const uint8_t* data, size_t size) {
    std::string why;
    const int fd = ConnectUnix(path, &why);
    if (fd < 0) return false;
    size_t sent = 0;
    bool open = true;
    if (size == 0) shutdown(fd, SHUT_WR);
    while (open) {
        pollfd p{fd, static_cast<short>(POLLIN | (sent < size ? POLLOUT : 0)), 0};
        if (poll(&p, 1, -1) < 0) continue;
        if (p.revents & POLLOUT) {
            const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) sent = size;  // the server hung up early
            if (sent == size) shutdown(fd, SHUT_WR);
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char sink[4096];
            const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) open = false;
        }
    }
    close(fd);
    return true;
}

}  // namespace horixsim::fuzz
