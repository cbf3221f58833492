// SPDX-License-Identifier: MIT
// Diagnostic dumps of payloads and descriptors on standard error.
#include <cstdio>

#include "horix_marshal.h"
#include "horix_message.h"

namespace {

// Sixteen bytes a line, in two groups of eight, each line led by its index.
void DumpByte(uint32_t i, uint8_t byte) {
    if (i % 16 == 0) std::fprintf(stderr, "0x%02X: ", i);
    std::fprintf(stderr, "%02X ", byte);
    if (i % 16 == 7) std::fprintf(stderr, " ");
    if (i % 16 == 15) std::fprintf(stderr, "\n");
}

constexpr uint32_t kDescDumpLimit = 50;

}  // namespace

extern "C" {

void HORIX_hexDump(const void* data, uint32_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::fprintf(stderr, "\n******* %u bytes\n", size);
    for (uint32_t i = 0; i < size && bytes != nullptr; ++i) DumpByte(i, bytes[i]);
    std::fprintf(stderr, "\n*******\n\n");
}

void HORIX_descDump(const uint8_t* desc) {
    std::fprintf(stderr, "\n*******\n");
    int depth = 0;
    for (uint32_t i = 0; desc != nullptr && i < kDescDumpLimit; ++i) {
        const uint8_t b = desc[i];
        DumpByte(i, b);
        // Count and length bytes are tested like codes: the scan knows no structure.
        if (b == horix::kDescGroup) {
            ++depth;
        } else if (b == horix::kDescEnd) {
            if (depth == 0) break;
            --depth;
        }
    }
    std::fprintf(stderr, "\n*******\n\n");
}

}  // extern "C"
