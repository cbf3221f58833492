// SPDX-License-Identifier: MIT
// lumetrad as a child process of a test: its own socket in a temporary directory, a
// configuration the test writes, stopped and started again at will.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace lumetra::test {

// A stream connection to the Unix socket at `path`; -1 when nobody answers there.
int ConnectUnix(const std::string& path);

class LumetradProcess {
public:
    LumetradProcess() = default;
    // Stops it if still running and removes its directory.
    ~LumetradProcess();
    LumetradProcess(const LumetradProcess&) = delete;
    LumetradProcess& operator=(const LumetradProcess&) = delete;

    // Makes the directory (reachable by any user, for clients run as someone else), writes
    // `config` (TOML) there, starts `binary` on a socket in it and waits until the socket
    // answers (bounded), with `env` ("NAME=value") added to its environment. False on failure.
    bool Start(const std::string& binary, const std::string& config, std::vector<std::string> env = {});
    // Starts it again as the last Start did, on the same socket; with `config` when not empty.
    bool Restart(const std::string& config = {});
    // SIGTERM and wait: its wait status, or -1 when it was not running.
    int Stop();

    pid_t Pid() const { return pid_; }
    const std::string& Socket() const { return socket_; }
    const std::string& Dir() const { return dir_; }

private:
    bool Launch();

    pid_t pid_ = -1;
    std::string binary_, dir_, socket_, configPath_;
    std::vector<std::string> env_;
};

}  // namespace lumetra::test
