// SPDX-License-Identifier: MIT
// Checks arbitrary files as image files before an update: the size rule, the header's kind and
// the version taken from its first bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board_view.h"
#include "horix.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = lumetra::fuzz::MemoryFileWith(data, size);

    const uint32_t announced =
        size >= 8 ? uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 | uint32_t{data[6]} << 8 | data[7] : 0;
    for (const uint32_t kind : {uint32_t{HORIX_IMAGE_FIRMWARE}, uint32_t{HORIX_IMAGE_FPGA}, announced}) {
        const lumetra::ImageCheck c = lumetra::CheckImageFile(path, kind);
        // Taken exactly when the file holds a header and a trailer and announces the kind.
        const bool fits = size >= static_cast<size_t>(lumetra::kImageFileMin);
        if (c.ok != (fits && announced == kind) || (!c.ok && (c.problem.empty() || c.reason.empty()))) std::abort();
        if (c.ok && (c.kind != kind || c.version.size() > 4 ||
                     c.version != std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), 4))))
            std::abort();
    }
    (void)lumetra::ImageKindText(announced);
    (void)lumetra::UpdateStateText(announced);
    return 0;
}
