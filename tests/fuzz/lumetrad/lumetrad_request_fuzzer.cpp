// SPDX-License-Identifier: MIT
// Any bytes as a request line: refused with a reason or taken, never a crash; a request taken
// is written out and read back as the same line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "daemon_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra::lumetrad;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const ParsedRequest parsed = ParseRequest(line);
    if (!parsed.request) {
        if (parsed.error.empty()) std::abort();
        return 0;
    }
    if (!parsed.id || *parsed.id != parsed.request->id) std::abort();
    const std::string once = RequestLine(*parsed.request);
    const ParsedRequest again = ParseRequest(once);
    if (!again.request || RequestLine(*again.request) != once) std::abort();
    return 0;
}
