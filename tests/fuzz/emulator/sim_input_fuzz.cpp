// SPDX-License-Identifier: MIT
// Feeds arbitrary driver request blocks and serial command lines to the emulator's handlers,
// as any client of its sockets and pseudo-terminal could send them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "board_dispatch.h"
#include "serial_commands.h"

namespace {

uint32_t Load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static horixsim::Board board(0, 2, 1);
    static horixsim::Faults faults;
    static int64_t now = 0;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    now += 250;
    if (mode & 1) {
        // One serial line, without its checksum, as the line reader hands it over.
        std::lock_guard<std::mutex> lock(board.mu);
        horixsim::HandleCommand(std::string_view(reinterpret_cast<const char*>(data), size),
                                board.modules[mode >> 7], board, now);
        return 0;
    }
    // A request block whose lengths add up, as the endpoint checks before dispatching.
    if (size > 4096) size = 4096;
    std::vector<uint8_t> block(std::max<size_t>(size, 28));
    std::memcpy(block.data(), data, size);
    const uint32_t room = static_cast<uint32_t>(block.size() - 28);
    const uint32_t inLen = Load32(&block[8]) % (room + 1);
    Store32(&block[8], inLen);
    Store32(&block[16], room - inLen);
    horixsim::HandleBlock(board, faults, (mode & 2) != 0, block.data(), static_cast<uint32_t>(block.size()));
    return 0;
}
