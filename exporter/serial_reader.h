// SPDX-License-Identifier: MIT
// Reads the PTP module on a serial line. A GET that gets no reply ends the cycle; the port is
// opened again on the next cycle.
#pragma once

#include <string>

#include "clock.h"
#include "module_reader.h"

namespace lumetra::exporter {

class SerialReader final : public ModuleReader {
public:
    // The clock paces the channel's reply waits (tests pass a virtual one).
    // Through lumetrad where it serves the port (see OpenThroughDaemon) unless `direct`.
    SerialReader(std::string port, Clock& clock, bool direct = false);
    explicit SerialReader(std::string port, bool direct = false) : SerialReader(std::move(port), SystemClock(), direct) {}
};

}  // namespace lumetra::exporter
