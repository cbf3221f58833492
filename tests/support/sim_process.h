// SPDX-License-Identifier: MIT
// Starts horix-sim in a temporary device dir for a test, talks to its control socket, and runs
// other programs to their end.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace lumetra::test {

// The emulator binary: $HORIX_SIM when set, else the one this build made.
std::string SimBinary();

class SimProcess {
public:
    SimProcess() = default;
    // Starts at once; check Running().
    explicit SimProcess(std::vector<std::string> args) { Start(std::move(args)); }
    // Stops it if still running and removes its device dir.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Creates a fresh device dir, exports it as HORIX_DEVICE_DIR, starts the emulator with
    // `args` (plus --dir) and waits until it has printed every endpoint. False on failure.
    bool Start(std::vector<std::string> args);
    // SIGTERM and wait; the exit status, or -1 when it died of a signal or did not end within
    // `seconds` (it is then killed). The device dir stays until destruction.
    // In a sanitizer build the emulator runs sanitized too: a report from it aborts the test.
    int Stop(int seconds = 30);

    // The password a MAC change must carry, for the next Start: handed over in a file of the
    // device dir (--mac-password-file), as a deployment would.
    void SetMacPassword(std::string password) { macPassword_ = std::move(password); }
    // The emulator's descriptor limit (RLIMIT_NOFILE), for the next Start.
    void SetDescriptorLimit(int n) { fdLimit_ = n; }
    pid_t Pid() const { return pid_; }
    // What the emulator has written to its standard error so far.
    std::string Errors() const;

    bool Running() const { return pid_ > 0; }
    const std::string& Dir() const { return dir_; }
    std::string SerialPath() const { return dir_ + "/ttyHORIX0"; }
    // What the emulator printed at start (one line per endpoint).
    const std::string& Output() const { return out_; }

    // Output of `horix-sim ctl --dir DIR args...`; `ok` tells whether it exited 0.
    std::string Ctl(const std::vector<std::string>& args, bool* ok = nullptr) const;
    // The same for a line of blank-separated words; the answer without its line end.
    std::string CtlLine(const std::string& line) const;

private:
    pid_t pid_ = -1;
    int fdLimit_ = -1;
    std::string macPassword_;
    std::string dir_;
    std::string out_;
};

// Runs a program to its end (at most `seconds`); returns its exit status (or -1) and fills
// its output. `env` entries ("NAME=value") are added to the program's environment.
int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err = nullptr,
               const std::string& input = {}, const std::vector<std::string>& env = {},
               int seconds = 60);

// Runs horix-sim with `args` to its end (start-up failures); stderr in *err.
int RunSimToEnd(std::vector<std::string> args, std::string* err, int seconds = 5);

}  // namespace lumetra::test
