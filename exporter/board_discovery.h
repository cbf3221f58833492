// SPDX-License-Identifier: MIT
// Finds the board endpoints (horixpciN) in a device dir.
#pragma once

#include <string>
#include <vector>

namespace lumetra::exporter {

// The numbers N of the sockets (or links to sockets) named horixpciN (N decimal, no sign, no
// leading zero but "0"), ascending. An unreadable or missing dir gives none, and sets `*dirOk`
// (when given) to false.
std::vector<int> FindBoards(const std::string& deviceDir, bool* dirOk = nullptr);

// The library's device dir: $HORIX_DEVICE_DIR when set and not empty, else /run/horix.
std::string DefaultDeviceDir();

}  // namespace lumetra::exporter
