// SPDX-License-Identifier: MIT
// The channel's receive buffer: bytes in, complete CR LF lines out, never written past its end.
#pragma once

#include <cstddef>
#include <span>

namespace lumetra {

// A fixed 4096-byte buffer with a read offset (first byte not yet parsed) and a write offset
// (one past the last byte received): 0 <= read <= write <= 4096.
class ChannelReceiveBuffer {
public:
    static constexpr std::size_t kSize = 4096;
    // Once everything is parsed and more than this much has been used, both offsets go back
    // to the start.
    static constexpr std::size_t kRewindMark = 2048;

    // Room for up to `wanted` more bytes at the write offset. Moves the unparsed bytes to the
    // start first when the room at the end is smaller than `wanted`. The span may be shorter
    // than `wanted` (never past the end); write into it, then call Commit.
    std::span<char> Space(std::size_t wanted);
    // Counts `n` bytes written into the last Space as received (n is cut to that span).
    void Commit(std::size_t n);

    // Hands every complete line (its CR replaced by a NUL, LF dropped) to `onLine`, in order,
    // and keeps an incomplete tail for the next pass. A line that fills the whole buffer
    // without its CR LF is dropped up to its CR LF. When everything is parsed and the write
    // offset is past kRewindMark, rewinds both offsets to the start.
    template <class OnLine>
    void Scan(OnLine&& onLine) {
        if (read_ == write_) {
            if (write_ > kRewindMark) read_ = write_ = scanFrom_ = 0;
            return;
        }
        while (char* line = NextLine()) onLine(line);
        DropOverlongLine();
    }

    // Empties the buffer and forgets any line being dropped.
    void Clear();

    std::size_t ReadOffset() const { return read_; }
    std::size_t WriteOffset() const { return write_; }

private:
    char* NextLine();
    void DropOverlongLine();

    char buf_[kSize]{};
    std::size_t read_ = 0;
    std::size_t write_ = 0;
    std::size_t scanFrom_ = 0;  // where the CR LF search resumes
    std::size_t spanEnd_ = 0;   // end of the last Space handed out
    bool dropping_ = false;     // inside a line that overflowed the buffer
};

}  // namespace lumetra
