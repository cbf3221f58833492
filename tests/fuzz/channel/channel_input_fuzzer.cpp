// SPDX-License-Identifier: MIT
// Fuzzes the channel's whole input path: arbitrary bytes in arbitrary read splits through Drain,
// the reply wait and the reply parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chunk_link.h"
#include "clock.h"
#include "module_channel.h"
#include "notifier.h"

using lumetra::ModuleChannel;
using lumetra::fuzz::ChunkLink;
using lumetra::ChannelAreas;
using lumetra::ChannelReceiveBuffer;
namespace ReplyBits = lumetra::ReplyBits;

namespace {

void CheckInvariants(const ModuleChannel& channel) {
    if (channel.ReceiveReadOffset() > channel.ReceiveWriteOffset() ||
        channel.ReceiveWriteOffset() > ChannelReceiveBuffer::kSize) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumetra::fuzz::ChunkChannel fixture;
    ModuleChannel& channel = fixture.channel;
    ChunkLink* link = fixture.link;

    // Mostly the timer's drain; now and then a reply wait, which takes in the same way.
    int step = 0;
    lumetra::fuzz::QueueChunks(*link, data, size, [&](std::uint8_t k) {
        if (++step % 7 == 0) {
            channel.WaitForReplies(k & 1 ? ReplyBits::kTod : ReplyBits::kVersion | ReplyBits::kMacAddr);
        } else {
            channel.Drain();
        }
        CheckInvariants(channel);
    });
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
