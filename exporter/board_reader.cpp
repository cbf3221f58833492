// SPDX-License-Identifier: MIT
// The board target: board N, every PTP instance.
#include "board_reader.h"

#include "board_module_connection.h"
#include "daemon_route.h"

namespace lumetra::exporter {

BoardReader::BoardReader(int board, bool direct)
    : ModuleReader([board] { return BoardModuleConnection::Open(board, 0); }, Transport::Board, "HORIX_open",
                   {"HORIX_open", "HORIX_PTR_getNumInst", "HORIX_CS_getTimeSec", "HORIX_SS_getSync",
                    "HORIX_SS_getHoldover", "HORIX_SS_getFreeRun", "HORIX_SS_getRef", "HORIX_SS_getUptime",
                    "HORIX_SS_getTimestamp", "HORIX_FS_getVersion", "HORIX_PTR_getPortState",
                    "HORIX_PTR_getGrandmasterProperties", "HORIX_PTR_getClkQuality", "HORIX_PTR_getUnitSettings",
                    "HORIX_PTR_getMode", "HORIX_PTR_getTimeProperties"},
                   // Through lumetrad the values are those of its last poll: a second reader
                   // costs the board nothing.
                   [board, direct] {
                       return OpenThroughDaemon(BoardModule(board, 0), direct, BoardModuleConnection::Offered(),
                                                SystemClock(), DaemonReads::LastPoll);
                   }) {}

std::string BoardReader::DeviceName(int board) { return BoardModuleConnection::DeviceName(board); }

}  // namespace lumetra::exporter
