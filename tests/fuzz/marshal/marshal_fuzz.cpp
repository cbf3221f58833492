// SPDX-License-Identifier: MIT
// Feeds arbitrary descriptors and payloads to the converter and the reply decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "horix_marshal.h"
#include "horix_message.h"

// Input: mode byte, descriptor length, capacity byte, descriptor bytes, payload bytes.
// Every buffer is allocated at its exact size so that any stray access is reported.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t mode = data[0];
    const size_t descLen = data[1];
    const uint32_t cap = static_cast<uint32_t>(data[2]) * 5;
    data += 3;
    size -= 3;
    const size_t take = descLen < size ? descLen : size;
    // Descriptors are 256 bytes at most; whatever is not given reads as the end code.
    std::vector<uint8_t> desc(horix::kDescMaxLength, horix::kDescEnd);
    for (size_t i = 0; i < take; ++i) desc[i] = data[i];
    const std::vector<uint8_t> payload(data + take, data + size);
    const uint32_t len = static_cast<uint32_t>(payload.size());

    (void)HORIX_descSize(desc.data());
    std::vector<uint8_t> dst(cap);
    (void)HORIX_marshal(payload.data(), dst.data(), desc.data(), len, cap);

    const int status = (mode & 1) != 0 ? HORIX_STATUS_ERROR_REPLY : 0;
    const uint8_t* repDesc = (mode & 2) != 0 ? nullptr : desc.data();
    std::vector<uint8_t> rec(cap);
    (void)HORIX_msgDecode(status, len, rec.data(), cap, payload.data(), repDesc);
    return 0;
}
