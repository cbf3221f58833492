// SPDX-License-Identifier: MIT
// Type descriptors: payload sizes and the byte-order conversion between host and board form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace horix {

// Descriptor codes.
inline constexpr uint8_t kDescBlock = 0xB0;  // B0 hi lo: raw block of hi*256+lo bytes
inline constexpr uint8_t kDescGroup = 0xB1;  // B1 n ... FF: the list repeated n times
inline constexpr uint8_t kDescEnd = 0xFF;    // ends the descriptor or the innermost group
// A descriptor never runs past this many bytes; positions beyond read as its end.
inline constexpr size_t kDescMaxLength = 256;

inline uint16_t load_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t load_be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void store_be16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void store_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
// Host-form values are little-endian whatever the machine is.
inline uint32_t load_host32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void store_host32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace horix

extern "C" {

// Payload variants of one message (the time formats): count, then the descriptors.
struct HORIX_DescList {
    uint32_t count;
    const uint8_t* const* desc;
};

// Position of one conversion walk.
struct HORIX_MarshalCursor {
    const uint8_t* src;
    uint8_t* dst;
    size_t pos;  // in the descriptor
    const uint8_t* srcEnd;
    uint8_t* dstEnd;
};

// Payload size of a descriptor in bytes (saturates at UINT32_MAX for absurd nesting).
uint32_t HORIX_descSize(const uint8_t* desc);
// Largest payload size among the list's descriptors; 0 for an empty list.
uint32_t HORIX_descMaxSize(const HORIX_DescList* list);
// Converts `length` bytes of src into dst (capacity dstCap) along desc, reversing the
// 2-, 4- and 8-byte scalars. dst is cleared over min(length, dstCap) first.
// Returns 0, or 20 when an element does not fit the source or the destination.
int HORIX_marshal(const void* src, void* dst, const uint8_t* desc, uint32_t length, uint32_t dstCap);
// Walks one descriptor level from cursor->pos (the body of HORIX_marshal).
int HORIX_marshalWalk(HORIX_MarshalCursor* cursor, const uint8_t* desc);

}  // extern "C"
