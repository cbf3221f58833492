// SPDX-License-Identifier: MIT
// Reads one board through the board library: status, clock, references, image versions and
// every PTP instance. A call that finds the connection broken ends the cycle; the board is
// opened again on the next cycle.
#pragma once

#include <string>

#include "module_reader.h"

namespace lumetra::exporter {

class BoardReader final : public ModuleReader {
public:
    // Through lumetrad where it serves the board (see OpenThroughDaemon) unless `direct`.
    explicit BoardReader(int board, bool direct = false);

    // The library's name of board N ("\\.\horixpciN").
    static std::string DeviceName(int board);
};

}  // namespace lumetra::exporter
