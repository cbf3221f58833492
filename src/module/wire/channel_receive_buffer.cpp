// SPDX-License-Identifier: MIT
// Receive buffer bookkeeping: room for new bytes, line extraction, rewinding and overflow.
#include "channel_receive_buffer.h"

#include <algorithm>
#include <cstring>

namespace lumetra {

std::span<char> ChannelReceiveBuffer::Space(std::size_t wanted) {
    if (kSize - write_ < wanted && read_ > 0) {
        // Only an incomplete line is left unparsed: move it to the start to make room.
        const std::size_t pending = write_ - read_;
        std::memmove(buf_, buf_ + read_, pending);
        scanFrom_ = scanFrom_ > read_ ? scanFrom_ - read_ : 0;
        read_ = 0;
        write_ = pending;
    }
    const std::size_t len = std::min(wanted, kSize - write_);
    spanEnd_ = write_ + len;
    return {buf_ + write_, len};
}

void ChannelReceiveBuffer::Commit(std::size_t n) {
    write_ += std::min(n, spanEnd_ > write_ ? spanEnd_ - write_ : 0);
}

char* ChannelReceiveBuffer::NextLine() {
    for (;;) {
        std::size_t i = std::max(scanFrom_, read_);
        char* cr = nullptr;
        while (i + 1 < write_) {
            cr = static_cast<char*>(std::memchr(buf_ + i, '\r', write_ - 1 - i));
            if (cr == nullptr) break;
            if (cr[1] == '\n') break;
            i = static_cast<std::size_t>(cr - buf_) + 1;
            cr = nullptr;
        }
        if (cr == nullptr) {
            // A CR at the very end may still get its LF in the next pass.
            scanFrom_ = write_ > read_ ? write_ - 1 : write_;
            return nullptr;
        }
        *cr = '\0';
        char* line = buf_ + read_;
        read_ = static_cast<std::size_t>(cr - buf_) + 2;
        scanFrom_ = read_;
        if (dropping_) {
            // The tail of a line that overflowed the buffer: nothing of it is usable.
            dropping_ = false;
            continue;
        }
        return line;
    }
}

void ChannelReceiveBuffer::DropOverlongLine() {
    if (read_ != 0 || write_ != kSize) return;
    // The whole buffer is one line without its end. Drop it and everything up to its CR LF;
    // keep a final CR so that a CR LF split across reads still ends the dropped line.
    dropping_ = true;
    const bool endsWithCr = buf_[kSize - 1] == '\r';
    buf_[0] = '\r';
    write_ = endsWithCr ? 1 : 0;
    scanFrom_ = 0;
}

void ChannelReceiveBuffer::Clear() {
    read_ = write_ = scanFrom_ = spanEnd_ = 0;
    dropping_ = false;
}

}  // namespace lumetra
