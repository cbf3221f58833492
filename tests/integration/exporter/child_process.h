// SPDX-License-Identifier: MIT
// Long-running programs of a test (the exporter, the prometheus server) and plain HTTP GETs
// to them on the loopback interface.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace lumetra::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv with `env` added ("NAME=value"), standard output and error into `logPath`.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logPath);
    // SIGTERM, then SIGKILL if it has not ended within 10 s.
    void Stop();
    // False once it has ended.
    bool Running();
    std::string Log() const;

private:
    pid_t pid_ = -1;
    std::string logPath_;
};

// A free TCP port on 127.0.0.1 at the time of asking.
int FreeLoopbackPort();

// GET http://127.0.0.1:port/path with HTTP/1.0; the body when the status is 200, else false.
// Gives up after `seconds`.
bool HttpGet(int port, const std::string& path, std::string* body, int seconds = 5);

// Percent-encodes everything but letters and digits.
std::string UrlEncode(const std::string& text);

}  // namespace lumetra::test
