// SPDX-License-Identifier: MIT
// The words of the channel's statuses.
#include "channel_status.h"

namespace lumetra {

// Maps a status code to a fixed phrase for messages. The result points to a string literal, so it
// stays valid for the whole run and the caller must not free it. A number without its own case,
// such as -1 or 8, gives "failed", never null.
const char* ChannelStatusText(int status) {
    switch (status) {
        case ChannelStatus::kOk: return "done";
        case ChannelStatus::kNoReply: return "no reply from the module";
        case ChannelStatus::kRefused:
            return "a text holds a ',', ';' or control character, which the serial line cannot carry: nothing was sent";
        case ChannelStatus::kNak: return "the module refused the setting (NAK)";
        case ChannelStatus::kCommandNak: return "the module refused the command (NAK)";
        case ChannelStatus::kBadChecksum: return "the module's reply failed its checksum";
        case ChannelStatus::kInvalidValue: return "the module sent an invalid value";
        case ChannelStatus::kLinkDown: return "the serial port is not open or failed";
        default: return "failed";
    }
}

}  // namespace lumetra
