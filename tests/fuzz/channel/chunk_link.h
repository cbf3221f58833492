// SPDX-License-Identifier: MIT
// A serial link that hands the channel the input a fuzzer chose, one chunk per read, and takes
// every write whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "clock.h"
#include "module_channel.h"
#include "notifier.h"

namespace lumetra::fuzz {

class ChunkLink : public SerialLink {
public:
    bool Open(std::string_view) override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    int Fd() const override { return -1; }
    int Write(const void*, int count) override { return count > 0 ? count : 0; }
    int QueuedInput() override { return chunks.empty() ? 0 : static_cast<int>(chunks.front().size()); }
    int Read(void* dest, int max) override {
        if (chunks.empty() || max <= 0) return 0;
        std::string& front = chunks.front();
        const std::size_t n = front.size() < static_cast<std::size_t>(max) ? front.size() : static_cast<std::size_t>(max);
        std::memcpy(dest, front.data(), n);
        front.erase(0, n);
        if (front.empty()) chunks.pop_front();
        return static_cast<int>(n);
    }
    std::deque<std::string> chunks;
};

// A channel on a virtual clock whose port is a ChunkLink.
struct ChunkChannel {
    ChunkChannel() {
        auto owned = std::make_unique<ChunkLink>();
        link = owned.get();
        channel.AdoptLink(std::move(owned));
    }
    VirtualClock clock;
    RecordingNotifier notifier;
    ModuleChannel channel{clock, notifier};
    ChunkLink* link = nullptr;  // owned by the channel
};

// Cuts `data` into chunks: one selector byte, then that many bytes. Small selectors give short
// reads, large ones reads of several kilobytes, so that the receive buffer fills and overflows.
// `each` is called with the selector after every chunk is queued.
template <typename Each>
void QueueChunks(ChunkLink& link, const std::uint8_t* data, std::size_t size, Each&& each) {
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t k = data[pos++];
        const std::size_t want = k < 224 ? static_cast<std::size_t>(k) + 1 : static_cast<std::size_t>(k - 223) * 700;
        const std::size_t n = want < size - pos ? want : size - pos;
        link.chunks.emplace_back(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        each(k);
    }
}

}  // namespace lumetra::fuzz
