// SPDX-License-Identifier: MIT
// Appending the viewer's event log to a text file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumetra::ui {

// Appends every line, each followed by CR LF, to `path`, creating the file when it does not
// exist. Nothing when every line went out; else why not (the system's words, e.g. "No space
// left on device"), whether the file could not be opened, written or closed.
std::optional<std::string> AppendLogLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace lumetra::ui
