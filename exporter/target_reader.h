// SPDX-License-Identifier: MIT
// One target's read cycle, run by its poller thread.
#pragma once

#include "target_snapshot.h"

namespace lumetra::exporter {

class TargetReader {
public:
    virtual ~TargetReader() = default;
    // Reads the target once into `s` (values of this cycle, `up`, failure counts). May take as
    // long as the transport's bounds allow; never called from two threads at once.
    virtual void ReadCycle(TargetSnapshot& s) = 0;
    // Names of every call a cycle may make, so their failure counters exist from the start.
    virtual const std::vector<const char*>& CallNames() const = 0;
};

}  // namespace lumetra::exporter
