// SPDX-License-Identifier: MIT
// The listening socket systemd hands over when the socket unit starts lumetrad: LISTEN_PID names
// this process, LISTEN_FDS the count of descriptors from 3 on.
#pragma once

#include <string>

namespace lumetra::lumetrad {

struct ActivatedSocket {
    bool passed = false;  // the environment handed a socket to this process
    int fd = -1;          // the listening socket, close-on-exec and non-blocking
    std::string problem;  // for people, when a socket was passed but cannot be served on
};

// Takes the socket passed in the environment. Without LISTEN_FDS, or with a LISTEN_PID of
// another process, nothing was passed. What was passed must be exactly one descriptor, a Unix
// stream socket that listens. The variables are removed either way, so that nothing lumetrad
// starts takes them for its own.
ActivatedSocket TakeActivatedSocket();

}  // namespace lumetra::lumetrad
