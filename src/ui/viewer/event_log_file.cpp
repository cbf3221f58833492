// SPDX-License-Identifier: MIT
// The event log file: lines appended with CR LF on every platform.
#include "event_log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumetra::ui {

std::optional<std::string> AppendLogLines(const std::string& path, const std::vector<std::string>& lines) {
    // Binary append: the CR LF line ends are written as they are, never translated.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (f == nullptr) return std::string(std::strerror(errno));
    int error = 0;
    for (const std::string& line : lines) {
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fwrite("\r\n", 1, 2, f) != 2) {
            error = errno;
            break;
        }
    }
    // Buffered bytes go out at the close: a full disk may only show there.
    if (std::fclose(f) != 0 && error == 0) error = errno;
    if (error != 0) return std::string(std::strerror(error));
    return std::nullopt;
}

}  // namespace lumetra::ui
