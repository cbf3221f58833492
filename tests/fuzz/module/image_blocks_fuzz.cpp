// SPDX-License-Identifier: MIT
// Reads arbitrary files as the upload does: the header's words, the trailer (its first four
// bytes as they are, its last four as a word) and the file in 1024-byte blocks, the last padded
// with zeros; the blocks put together must give back the file, and nothing past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board_image_file.h"
#include "horix.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const lumetra::ImageFile file(lumetra::fuzz::MemoryFileWith(data, size));
    const bool fits = size >= static_cast<size_t>(lumetra::kImageFileMin);
    if ((file.Problem() == lumetra::ImageProblem::None) != fits) std::abort();
    if (!fits) {
        if (file.Reason().empty()) std::abort();
        return 0;
    }
    if (file.Length() != static_cast<off_t>(size) || !file.Reason().empty()) std::abort();

    HORIX_US_HeaderObj header{};
    HORIX_US_EndObj end{};
    if (!file.ReadHeader(header) || !file.ReadTrailer(end)) std::abort();
    if (header.imageKind != lumetra::LoadBe32(data + 4)) std::abort();
    const uint8_t* tail = data + size - lumetra::kImageTrailerSize;
    if (std::memcmp(end.raw, tail, sizeof end.raw) != 0 || end.value != lumetra::LoadBe32(tail + 4)) std::abort();

    std::vector<uint8_t> sent;
    HORIX_US_DataObj block{};
    for (off_t offset = 0; offset < file.Length(); offset += HORIX_US_BLOCK_SIZE) {
        std::memset(block.data, 0x5a, sizeof block.data);
        const ssize_t got = file.ReadAt(block.data, sizeof block.data, offset);
        const size_t expected = std::min<size_t>(sizeof block.data, size - static_cast<size_t>(offset));
        if (got != static_cast<ssize_t>(expected)) std::abort();
        sent.insert(sent.end(), block.data, block.data + got);
    }
    if (sent.size() != size || std::memcmp(sent.data(), data, size) != 0) std::abort();
    // Past the end there is nothing more to read.
    if (file.ReadAt(block.data, sizeof block.data, file.Length()) != 0) std::abort();
    return 0;
}
