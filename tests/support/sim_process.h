// Starts horix-sim in a temporary device dir for integration tests, and talks to its control socket.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace lumetra::test {

// The emulator binary, from the HORIX_SIM environment variable that ctest sets.
std::string SimBinary();

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Creates a fresh device dir, exports it as HORIX_DEVICE_DIR, starts the emulator with
    // `args` (plus --dir) and waits until it has printed every endpoint. False on failure.
    bool Start(const std::vector<std::string>& args);
    void Stop();

    const std::string& Dir() const { return dir_; }
    std::string SerialPath() const { return dir_ + "/ttyHORIX0"; }
    // Output of `horix-sim ctl --dir DIR args...`; `ok` tells whether it exited 0.
    std::string Ctl(const std::vector<std::string>& args, bool* ok = nullptr) const;

private:
    pid_t pid_ = -1;
    std::string dir_;
};

// Runs a program to its end; returns its exit status (or -1) and fills its output.
int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err = nullptr,
               const std::string& input = {}, const std::vector<std::string>& env = {});

}  // namespace lumetra::test
