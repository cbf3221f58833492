// SPDX-License-Identifier: MIT
// The event log file: lines appended with CR LF on every platform.
#include "event_log_file.h"

#include <cstdio>

namespace lumetra::ui {

bool AppendLogLines(const std::string& path, const std::vector<std::string>& lines) {
    // Binary append: the CR LF line ends are written as they are, never translated.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (f == nullptr) return false;
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fwrite("\r\n", 1, 2, f);
    }
    std::fclose(f);
    return true;
}

}  // namespace lumetra::ui
