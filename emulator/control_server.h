// SPDX-License-Identifier: MIT
// The control socket: <dir>/horix-sim.ctl, one command line in, one answer line out.
#pragma once

#include <string>
#include <thread>

#include "sim.h"

namespace horixsim {

class ControlServer {
public:
    explicit ControlServer(Sim& sim);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool Open(std::string* why);
    void Start();
    void Join();
    const std::string& Path() const { return path_; }

private:
    void Loop();
    void Serve(int fd);

    Sim& sim_;
    std::string path_;
    int listenFd_ = -1;
    std::thread thread_;
};

// The client side, `horix-sim ctl`: sends one line and prints the answer; the exit status.
int RunCtlClient(const std::string& dir, const std::string& line);

}  // namespace horixsim
