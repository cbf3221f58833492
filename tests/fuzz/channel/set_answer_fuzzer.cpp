// SPDX-License-Identifier: MIT
// Fuzzes the answer path of SETs and commands: the module's lines after a SET or command
// ("<word>,OK", "<word>,NAK", another word's answer, reports between them, damaged checksums,
// garbage) in arbitrary read splits, against what each call may report.
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "chunk_link.h"
#include "clock.h"
#include "module_channel.h"
#include "notifier.h"

namespace ChannelStatus = lumetra::ChannelStatus;
using lumetra::ModuleChannel;
using lumetra::fuzz::ChunkLink;

namespace {

bool Holds(std::string_view input, std::string_view what) { return input.find(what) != std::string_view::npos; }

// Sends one SET or command chosen by `which`. `command` tells which kind it was.
int Send(ModuleChannel& channel, std::uint8_t which, bool* command) {
    *command = false;
    switch (which % 9) {
    case 0: {
        HORIX_PTR_UserDescObj desc{};
        std::snprintf(desc.name, sizeof desc.name, "%s", "rack 4");
        std::snprintf(desc.location, sizeof desc.location, "%s", "hall B");
        return channel.SetUserDesc(desc);
    }
    case 1: {
        const int on = 1;
        return channel.SetPpsSettings(&on, nullptr);
    }
    case 2: return channel.SetClockSettings(HORIX_PTR_ClockSettingsObj{});
    case 3: return channel.SetTodSettings(HORIX_PTR_TodSettingsObj{});
    case 4: return channel.SetPortState(HORIX_PTR_PortStateObj{});
    default: break;
    }
    *command = true;
    switch (which % 9) {
    case 5: return channel.SaveToRom();
    case 6: return channel.Reinit();
    case 7: return channel.AckPortState();
    default: return channel.Reset(which & 0x10 ? 1 : 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    lumetra::fuzz::ChunkChannel fixture;
    ModuleChannel& channel = fixture.channel;
    ChunkLink* link = fixture.link;
    lumetra::VirtualClock& clock = fixture.clock;

    // The first byte picks the call; the rest is what the module sends meanwhile.
    const std::string_view answers(reinterpret_cast<const char*>(data + 1), size - 1);
    lumetra::fuzz::QueueChunks(*link, data + 1, size - 1, [](std::uint8_t) {});

    bool command = false;
    const lumetra::Clock::TimePoint began = clock.Now();
    const int rc = Send(channel, data[0], &command);

    // A SET reports only taken or refused; a command also silence and a damaged answer. A
    // refusal needs a NAK among the lines, a command taken an OK.
    const bool allowed = command ? rc == ChannelStatus::kOk || rc == ChannelStatus::kCommandNak ||
                                       rc == ChannelStatus::kNoReply || rc == ChannelStatus::kBadChecksum
                                 : rc == ChannelStatus::kOk || rc == ChannelStatus::kNak;
    if (!allowed) std::abort();
    if ((rc == ChannelStatus::kNak || rc == ChannelStatus::kCommandNak) && !Holds(answers, ",NAK")) std::abort();
    if (command && rc == ChannelStatus::kOk && !Holds(answers, ",OK")) std::abort();
    // The wait is bounded: a command's two seconds, give or take one pass of the wait.
    if (clock.Now() - began > std::chrono::seconds(3)) std::abort();

    // Whatever is left is taken in as ordinary input.
    for (int i = 0; i < 64 && !link->chunks.empty(); ++i) channel.Drain();
    if (channel.ReceiveReadOffset() > channel.ReceiveWriteOffset()) std::abort();
    return 0;
}
