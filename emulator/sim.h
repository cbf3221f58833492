// SPDX-License-Identifier: MIT
// The running emulator: its options, boards, fault switches and the stop signal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board_state.h"
#include "faults.h"

namespace horixsim {

struct Options {
    std::string dir;          // device dir
    int boards = 1;
    int instances = 1;
    bool serial = false;
    bool pacing = true;
    int phaseMs = 600;        // one step of the image update and of the port walk
    mode_t socketMode = 0600;
    gid_t socketGroup = static_cast<gid_t>(-1);  // group of the board sockets; -1: left as made
    int frameIdleMs = 10000;  // a frame that stops arriving for this long ends its connection
    std::vector<std::string> faults;
    uint32_t seed = 1;
    bool verbose = false;
    std::string macPassword;  // empty: MAC changes need no password
};

struct Sim {
    Options opt;
    // At least one board, even with --boards 0: the serial module lives on board 0.
    std::vector<std::unique_ptr<Board>> boards;
    Faults serialFaults;  // the serial module's switches; each board has its own
    int stopFd = -1;  // readable once the program stops

    Board& SerialBoard() { return *boards[0]; }
};

}  // namespace horixsim
