// SPDX-License-Identifier: MIT
// One file in memory, rewritten for each input and opened by path as a user's file is.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace lumetra::fuzz {

// The path of a memory file that now holds exactly `data`.
inline const std::string& MemoryFileWith(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("image", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t put = 0; put < size;) {
        const ssize_t n = pwrite(fd, data + put, size - put, static_cast<off_t>(put));
        if (n <= 0) std::abort();
        put += static_cast<std::size_t>(n);
    }
    return path;
}

}  // namespace lumetra::fuzz
