// SPDX-License-Identifier: MIT
// A child process that holds a serial port open through the project's link until it is killed,
// as a client that dies with SIGKILL would.
#pragma once

#include <sys/types.h>

#include <string>

namespace lumetra::test {

class PortHolder {
public:
    PortHolder() = default;
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    ~PortHolder();  // kills a child still running

    // Forks the child, which opens `path` (with `exclusive`, it also puts the terminal in
    // exclusive mode, as clients once did). True once the child says it holds the port.
    bool Start(const std::string& path, bool exclusive = false);
    // Kills the child with SIGKILL and reaps it; true when it died of that signal.
    bool Kill();

private:
    pid_t child_ = -1;
};

}  // namespace lumetra::test
