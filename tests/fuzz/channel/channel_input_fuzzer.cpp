// SPDX-License-Identifier: MIT
// Fuzzes the channel's whole input path: arbitrary bytes in arbitrary read splits through Drain,
// the reply wait and the reply parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "clock.h"
#include "module_channel.h"
#include "notifier.h"

using lumetra::ModuleChannel;
using lumetra::SerialLink;
using lumetra::ChannelAreas;
using lumetra::ChannelReceiveBuffer;
namespace ReplyBits = lumetra::ReplyBits;

namespace {

// Input arrives in the chunks the fuzzer chose; each chunk is what one read of the port sees.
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

void CheckInvariants(const ModuleChannel& channel) {
    if (channel.ReceiveReadOffset() > channel.ReceiveWriteOffset() ||
        channel.ReceiveWriteOffset() > ChannelReceiveBuffer::kSize) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumetra::VirtualClock clock;
    lumetra::RecordingNotifier notifier;
    ModuleChannel channel(clock, notifier);
    auto owned = std::make_unique<ChunkLink>();
    ChunkLink* link = owned.get();
    channel.AdoptLink(std::move(owned));

    // Each chunk: one selector byte, then that many bytes. Small selectors give short reads,
    // large ones reads of several kilobytes, so that the buffer fills and overflows.
    std::size_t pos = 0;
    int step = 0;
    while (pos < size) {
        const std::uint8_t k = data[pos++];
        const std::size_t want = k < 224 ? static_cast<std::size_t>(k) + 1 : static_cast<std::size_t>(k - 223) * 700;
        const std::size_t n = want < size - pos ? want : size - pos;
        link->chunks.emplace_back(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        // Mostly the timer's drain; now and then a reply wait, which takes in the same way.
        if (++step % 7 == 0) {
            channel.WaitForReplies(k & 1 ? ReplyBits::kTod : ReplyBits::kVersion | ReplyBits::kMacAddr);
        } else {
            channel.Drain();
        }
        CheckInvariants(channel);
    }
    for (int i = 0; i < 64 && !link->chunks.empty(); ++i) channel.Drain();
    channel.Drain();
    CheckInvariants(channel);

    // The whole input as one line straight into the parser.
    std::string line(reinterpret_cast<const char*>(data), size);
    channel.ParseReply(line.data());

    // What was stored must be readable: texts terminated inside their fields.
    const ChannelAreas& a = channel.Stored();
    if (strnlen(a.moduleInfo.softwareDate, sizeof a.moduleInfo.softwareDate) == sizeof a.moduleInfo.softwareDate ||
        strnlen(a.moduleInfo.softwareTime, sizeof a.moduleInfo.softwareTime) == sizeof a.moduleInfo.softwareTime ||
        strnlen(a.userDesc.name, sizeof a.userDesc.name) == sizeof a.userDesc.name ||
        strnlen(a.userDesc.location, sizeof a.userDesc.location) == sizeof a.userDesc.location ||
        strnlen(a.todStatus, sizeof a.todStatus) == sizeof a.todStatus) {
        std::abort();
    }
    return 0;
}
