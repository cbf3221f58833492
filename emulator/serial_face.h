// SPDX-License-Identifier: MIT
// The PTP module on a serial line: a pseudo-terminal published in the device dir.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <thread>

#include "line_pace.h"
#include "sim.h"

namespace horixsim {

class SerialFace {
public:
    explicit SerialFace(Sim& sim);
    ~SerialFace();
    SerialFace(const SerialFace&) = delete;
    SerialFace& operator=(const SerialFace&) = delete;

    // Creates the pseudo-terminal and publishes it as <dir>/ttyHORIX0; false with a reason.
    bool Open(std::string* why);
    void Start();
    // Waits for the serving thread (the stop descriptor must have fired) and removes the link
    // it published, if that is still its own.
    void Join();
    const std::string& LinkPath() const { return linkPath_; }
    const std::string& PtsPath() const { return ptsPath_; }

private:
    struct Pending {
        int64_t dueNs;
        std::string body;
    };
    void Loop();
    void TakeInput();
    // Clears an exclusive mode that no client holds any more.
    void ReleaseStaleExclusive();
    // Carries out a request that has crossed the line.
    void Handle(const std::string& body, int64_t arrivedNs);
    void Emit(const std::string& body, int64_t nowNs);
    // Writes what the line has carried by now; drops a line nobody makes room for.
    void Flush(int64_t nowNs);

    Sim& sim_;
    int master_ = -1;
    int slave_ = -1;  // held open so the line stays up between clients
    std::string linkPath_, ptsPath_;
    bool published_ = false;  // the link at linkPath_ is ours to remove
    std::string rx_;
    std::deque<Pending> in_;   // requests whose last byte is still on its way, by arrival
    std::deque<Pending> out_;  // replies by the time they may leave
    LinePace pace_;
    std::thread thread_;
};

}  // namespace horixsim
