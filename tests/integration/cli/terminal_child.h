// SPDX-License-Identifier: MIT
// lumetractl started on a pseudo-terminal, as a person at a shell runs it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lumetra::test {

// Forks lumetractl (LUMETRACTL_PATH) with `args` and the pseudo-terminal `slave` as its standard
// input, output and error, the board endpoints in `dir` and, with `virtualClock`, the clock seam
// in virtual time. The parent keeps both ends; returns the child's pid (-1 when fork failed).
inline pid_t StartOnTerminal(int master, int slave, const std::string& dir, const std::vector<std::string>& args,
                             bool virtualClock = false) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    ::setenv("HORIX_DEVICE_DIR", dir.c_str(), 1);
    if (virtualClock) ::setenv("LUMETRA_CLOCK", "virtual", 1);
    std::vector<char*> argv{const_cast<char*>(LUMETRACTL_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(LUMETRACTL_PATH, argv.data());
    ::_exit(127);
}

}  // namespace lumetra::test
