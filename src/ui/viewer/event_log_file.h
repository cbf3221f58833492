// SPDX-License-Identifier: MIT
// Appending the viewer's event log to a text file.
#pragma once

#include <string>
#include <vector>

namespace lumetra::ui {

// Appends every line, each followed by CR LF, to `path`, creating the file when it does not
// exist. False when the file cannot be opened; later write errors are not reported.
bool AppendLogLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace lumetra::ui
