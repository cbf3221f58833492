// SPDX-License-Identifier: MIT
// The PTP modules of the host's boards as lumetrad owns them: one owner per instance of each
// board, the boards of the device dir when the configuration names none.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "module_owner.h"

namespace lumetra::lumetrad {

// At most this many PTP instances of one board are served, whatever the board answers.
inline constexpr std::uint32_t kMaxInstancesPerBoard = 16;

// The board endpoints (horixpciN) of the library's device dir, ascending. A device dir that
// cannot be read is a problem for people; an empty one is no problem and gives no board.
std::vector<int> BoardsOfDeviceDir(std::string& problem);

// An owner for every PTP instance of board `index`, as many as the board says it has. A board
// that cannot be asked now gets one owner, for instance 0, that opens it once it answers.
std::vector<std::unique_ptr<ModuleOwner>> OwnersOfBoard(int index, std::chrono::milliseconds interval);

}  // namespace lumetra::lumetrad
