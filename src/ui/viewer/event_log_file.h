// SPDX-License-Identifier: MIT
// Appending the viewer's event log to a text file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumetra::ui {

// Appends every line, each followed by CR LF, to `path`, creating the file when it does not
// exist: the file is written anew beside the old one (its lines first) and renamed over it, so
// the lines go in whole or not at all; what exists at `path` and is not a regular file (a
// FIFO, a device, a link) is refused. Nothing when every line went out; else why not (the
// system's words, e.g. "No space left on device", or that the path is not a regular file).
std::optional<std::string> AppendLogLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace lumetra::ui
