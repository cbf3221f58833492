// SPDX-License-Identifier: MIT
// What the emulator's tests share: the emulator process and an open board that closes itself.
#pragma once

#include <string>

#include "horix.h"
#include "sim_process.h"

using lumetra::test::RunSimToEnd;
using lumetra::test::SimProcess;

// An open board on a running emulator, closed at the end of the scope.
struct BoardHandle {
    explicit BoardHandle(int board = 0) {
        const std::string name = "\\\\.\\horixpci" + std::to_string(board);
        openStatus = HORIX_open(&b, name.c_str());
    }
    ~BoardHandle() {
        if (b) HORIX_close(b);
    }
    BoardHandle(const BoardHandle&) = delete;
    BoardHandle& operator=(const BoardHandle&) = delete;

    HORIX_BoardObj* b = nullptr;
    int openStatus = -1;
};
