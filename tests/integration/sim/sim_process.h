// A horix-sim process for one test: its own device dir, its control socket, a clean stop.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "horix.h"

class SimProcess {
public:
    // Starts horix-sim with `args` in a fresh temporary device dir (also set as
    // HORIX_DEVICE_DIR) and waits until it has printed its control line.
    explicit SimProcess(std::vector<std::string> args);
    ~SimProcess();  // stops it if still running, removes the dir

    bool Running() const { return pid_ > 0; }
    const std::string& Dir() const { return dir_; }
    const std::string& Output() const { return out_; }
    // Runs `horix-sim ctl <line>` on this emulator; the answer line ("OK ...", "ERR ...").
    std::string Ctl(const std::string& line) const;
    // SIGTERM and wait; the exit status (or -1).
    int Stop();

private:
    std::string dir_;
    std::string out_;
    pid_t pid_ = -1;
};

// Runs horix-sim to its end with `args` (for start-up failures); stderr in *err, exit status back.
int RunSimToEnd(std::vector<std::string> args, std::string* err, int timeoutMs = 5000);

// An open board on a running emulator, closed at the end of the scope.
struct BoardHandle {
    explicit BoardHandle(int board = 0);
    ~BoardHandle();
    HORIX_BoardObj* b = nullptr;
    int openStatus = -1;
};
