// SPDX-License-Identifier: MIT
// "analyze": the statistics and the TDEV/MTIE table of a trend recording.
#pragma once

#include <string>

namespace lumetra::cli {

// Reads the CSV recording at `path` and prints the spread of the offset and the mean path delay
// and the TDEV and MTIE of the offset, as text or as one JSON document. Needs no module.
// Returns 0, or 2 (and a message on standard error) for a file that cannot be read or is not a
// recording.
int Analyze(const std::string& path, bool json);

}  // namespace lumetra::cli
