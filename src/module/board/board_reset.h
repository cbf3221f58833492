// SPDX-License-Identifier: MIT
// The reset of the whole board, and the wait for it to come back.
#pragma once

#include "board_versions.h"
#include "clock.h"
#include "module_connection.h"

namespace lumetra {

// The reset argument of HORIX_SS_reset: the only kind of board reset there is.
inline constexpr uint32_t kBoardResetArgument = 0;
// How long the board takes to restart after a reset.
inline constexpr Clock::Ms kBoardRestartWait{4000};

// Resets the whole board (HORIX_SS_reset); the board then restarts for a few seconds.
Outcome ResetBoard(ModuleConnection& c);

// A reset, and the versions the board shows once it is back.
struct BoardResetResult {
    Outcome reset;             // the reset call
    Outcome versionRead;       // the version reads after the restart (not made when the reset failed)
    VersionTexts versions{"ERR", "ERR"};
};
// Resets the board, waits kBoardRestartWait on `clock` for it to restart and reads the image
// versions again. Nothing is waited for or read when the reset fails.
BoardResetResult ResetBoardAndWait(ModuleConnection& c, Clock& clock);

}  // namespace lumetra
