// SPDX-License-Identifier: MIT
// What the serial channel's requests come to: the bit of each reply kind and the channel's
// statuses with their words.
#pragma once

#include <cstdint>

namespace lumetra {

// One bit per reply kind: set by the reply parser when it stored a reply of that kind,
// cleared all together by every GET before it sends.
namespace ReplyBits {
inline constexpr std::uint32_t kVersion = 0x1;
inline constexpr std::uint32_t kMacAddr = 0x2;
inline constexpr std::uint32_t kEthernetItf = 0x4;
inline constexpr std::uint32_t kClockSettings = 0x8;
inline constexpr std::uint32_t kUnitSettings = 0x10;
inline constexpr std::uint32_t kPortState = 0x20;
inline constexpr std::uint32_t kPortSettings = 0x40;
inline constexpr std::uint32_t kClockQuality = 0x80;
inline constexpr std::uint32_t kTimeProperties = 0x100;
inline constexpr std::uint32_t kParentProperties = 0x200;
inline constexpr std::uint32_t kGmProperties = 0x400;
inline constexpr std::uint32_t kTodSettings = 0x800;
inline constexpr std::uint32_t kPpsSettings = 0x1000;
inline constexpr std::uint32_t kTod = 0x2000;  // time-of-day report, never requested
inline constexpr std::uint32_t kModuleStatus = 0x4000;
inline constexpr std::uint32_t kUserDescription = 0x8000;
inline constexpr std::uint32_t kClockProperties = 0x10000;
inline constexpr std::uint32_t kSetAnswer = 0x20000;  // "OK" or "NAK" for the SET just sent
}  // namespace ReplyBits

// What the channel's requests return.
namespace ChannelStatus {
inline constexpr int kOk = 0;
inline constexpr int kNoReply = 1;   // a GET's wait gave up without the reply
inline constexpr int kRefused = 2;   // a text that would break the line: nothing was sent
inline constexpr int kLinkDown = 3;  // no open port, or the port failed (write, read, hang-up)
inline constexpr int kNak = 4;       // the module answered the SET with NAK: it did not take it
inline constexpr int kBadChecksum = 5;   // the reply came, but failed its checksum every time
inline constexpr int kInvalidValue = 6;  // the reply came, but with a value out of its field's form or range
inline constexpr int kCommandNak = 7;    // the module answered the command with NAK
}  // namespace ChannelStatus

// Words for a ChannelStatus, for messages ("no reply from the module" and the like).
const char* ChannelStatusText(int status);

}  // namespace lumetra
