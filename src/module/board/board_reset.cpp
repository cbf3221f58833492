// SPDX-License-Identifier: MIT
// Board reset: the call, the restart wait and the versions read afterwards.
#include "board_reset.h"

#include "audit_log.h"
#include "horix.h"

namespace lumetra {

// Resets the board and reads its image versions once it has had time to restart; ResetBoardAndWait
// builds on ResetBoard, which records the board's answer, success or failure, in the audit log.
Outcome ResetBoard(ModuleConnection& c) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return Outcome::Unsupported(Transport::Serial, "the board reset (board only)");
    const uint32_t argument = kBoardResetArgument;
    const int rc = HORIX_SS_reset(board->board, &argument);
    const Outcome o =
        rc == HORIX_OK ? Outcome::Done(Transport::Board) : Outcome::Failed(Transport::Board, "HORIX_SS_reset", rc);
    AuditChange(c, "board reset", o);
    return o;
}

BoardResetResult ResetBoardAndWait(ModuleConnection& c, Clock& clock) {
    BoardResetResult r;
    r.reset = ResetBoard(c);
    // Stands until a read is made: after a failed reset the caller finds the same failure here.
    r.versionRead = r.reset;
    if (!r.reset) return r;
    clock.SleepFor(kBoardRestartWait);
    r.versionRead = ReadVersionsChecked(c, r.versions);
    return r;
}

}  // namespace lumetra
