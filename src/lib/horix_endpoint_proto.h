// SPDX-License-Identifier: MIT
// Frame layout of the board endpoint socket that stands in for the board's kernel driver.
#pragma once

#include <cstddef>
#include <cstdint>

namespace horix::endpoint {

// Control codes (the first word of every request frame).
inline constexpr uint32_t kIoctlRelease = 0x80812064u;
inline constexpr uint32_t kIoctlGet = 0x80812070u;
inline constexpr uint32_t kIoctlSet = 0x80812074u;
inline constexpr uint32_t kIoctlWait = 0x80812078u;
inline constexpr uint32_t kIoctlBoardProps = 0x8081207Cu;

// Request frame: u32 control code, u32 length N, N bytes of buffer.
inline constexpr size_t kRequestHeaderSize = 8;
// Reply frame: u32 error number (0 = completed), u32 length (N or 0), the buffer.
inline constexpr size_t kReplyHeaderSize = 8;
// Longest buffer either side accepts.
inline constexpr uint32_t kMaxFrameLength = 1u << 20;
// Error number of the failed reply the endpoint gives to a malformed frame.
inline constexpr uint32_t kErrInval = 22;

// Buffer lengths that each control code requires (get/set: 28 + inLen + outMax).
inline constexpr uint32_t kReleaseLength = 0;
inline constexpr uint32_t kBoardPropsLength = 4;
inline constexpr uint32_t kWaitLength = 12;

// The driver request block of get and set, little-endian.
inline constexpr size_t kBlockDest = 0;       // u16
inline constexpr size_t kBlockMsgId = 2;      // u16: category << 8 | action
inline constexpr size_t kBlockReserved = 4;   // u32, 0
inline constexpr size_t kBlockInLen = 8;      // u32
inline constexpr size_t kBlockOutOffset = 12; // u32, from the start of data; the driver may move it
inline constexpr size_t kBlockOutMax = 16;    // u32
inline constexpr size_t kBlockOutLen = 20;    // u32, written by the driver
inline constexpr size_t kBlockStatus = 24;    // u32, written by the driver
inline constexpr size_t kBlockData = 28;      // inLen request bytes, then outMax reply bytes
inline constexpr size_t kBlockHeaderSize = 28;

// The wait record: waitId, waitArg, a third word the endpoint interprets.
inline constexpr size_t kWaitId = 0;
inline constexpr size_t kWaitArg = 4;
inline constexpr size_t kWaitThird = 8;

// Driver status of a completed request whose reply is an error record (two big-endian u32).
inline constexpr uint32_t kStatusErrorReply = 30007;

// Socket naming.
inline constexpr const char* kDeviceDirEnv = "HORIX_DEVICE_DIR";
inline constexpr const char* kDefaultDeviceDir = "/run/horix";

inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t load_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void store_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_le32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace horix::endpoint
