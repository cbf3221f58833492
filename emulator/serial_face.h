// The PTP module on a serial line: a pseudo-terminal published in the device dir.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <thread>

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
    // Waits for the serving thread (the stop descriptor must have fired) and unpublishes.
    void Join();
    const std::string& LinkPath() const { return linkPath_; }
    const std::string& PtsPath() const { return ptsPath_; }

private:
    struct Pending {
        int64_t dueMs;
        std::string body;
    };
    void Loop();
    void TakeInput();
    void Emit(const std::string& body);
    void WritePaced(const std::string& bytes);

    Sim& sim_;
    int master_ = -1;
    int slave_ = -1;  // held open so the line stays up between clients
    std::string linkPath_, ptsPath_;
    std::string rx_;
    std::deque<Pending> out_;
    std::thread thread_;
};

}  // namespace horixsim
