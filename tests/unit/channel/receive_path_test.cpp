// SPDX-License-Identifier: MIT
// Bytes as they arrive from the port: read splits, several lines per read, rewinding, overflow.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "clock.h"
#include "line_framing.h"
#include "module_channel.h"
#include "notifier.h"
#include "scripted_link.h"

using lumetra::ModuleChannel;
namespace ReplyBits = lumetra::ReplyBits;

namespace {

class ReceivePath : public ::testing::Test {
protected:
    ReceivePath() : channel(clock, notifier) {
        auto owned = std::make_unique<ScriptedLink>();
        link = owned.get();
        channel.AdoptLink(std::move(owned));
    }
    // Queues each chunk as one read and drains after each.
    void Arrive(std::initializer_list<std::string> chunks) {
        for (const std::string& c : chunks) {
            link->chunks.push_back(c);
            channel.Drain();
        }
    }
    void DrainAll() {
        for (int i = 0; i < 64 && !link->chunks.empty(); ++i) channel.Drain();
        channel.Drain();
    }
    lumetra::VirtualClock clock;
    lumetra::RecordingNotifier notifier;
    ModuleChannel channel;
    ScriptedLink* link;
};

const std::string kEth = lumetra::FrameLine("ethernet_itf,REP,Y,1.2.3.4,255.255.0.0,1.2.0.1,1.2.3.4");
const std::string kStatus = lumetra::FrameLine("module_status,REP,5");

TEST_F(ReceivePath, TwoLinesInOneReadAreBothParsed) {
    Arrive({kEth + kStatus});
    EXPECT_EQ(channel.GetReplyBits(), ReplyBits::kEthernetItf | ReplyBits::kModuleStatus);
    EXPECT_EQ(channel.Stored().moduleStatus, 5);
    EXPECT_EQ(channel.ReceiveReadOffset(), channel.ReceiveWriteOffset());
}

TEST_F(ReceivePath, LineSplitAcrossReadsIsParsedOnceComplete) {
    // Split inside the values and between CR and LF.
    const std::string head = kEth.substr(0, 20);
    const std::string middle = kEth.substr(20, kEth.size() - 21);  // up to and including the CR
    Arrive({head, middle});
    EXPECT_EQ(channel.GetReplyBits(), 0u);
    Arrive({"\n"});
    EXPECT_EQ(channel.GetReplyBits(), ReplyBits::kEthernetItf);
    EXPECT_EQ(channel.Stored().ethernet.netMask[1], 255);
}

TEST_F(ReceivePath, ByteByByteArrival) {
    const std::string both = kStatus + kEth;
    for (char c : both) Arrive({std::string(1, c)});
    EXPECT_EQ(channel.GetReplyBits(), ReplyBits::kEthernetItf | ReplyBits::kModuleStatus);
}

TEST_F(ReceivePath, RewindsOnlyPastHalfTheBuffer) {
    struct Case {
        std::size_t received;
        std::size_t offsetAfter;
    } cases[] = {{2048, 2048}, {2049, 0}};
    for (const Case& c : cases) {
        channel.Init();
        auto owned = std::make_unique<ScriptedLink>();
        link = owned.get();
        channel.AdoptLink(std::move(owned));
        // One ignored line of exactly the wanted length, all parsed in the first pass.
        Arrive({std::string(c.received - 2, 'x') + "\r\n"});
        EXPECT_EQ(channel.ReceiveReadOffset(), c.received);
        EXPECT_EQ(channel.ReceiveWriteOffset(), c.received);
        channel.Drain();  // the next pass
        EXPECT_EQ(channel.ReceiveReadOffset(), c.offsetAfter) << c.received;
        EXPECT_EQ(channel.ReceiveWriteOffset(), c.offsetAfter) << c.received;
        // Parsing goes on from wherever the offsets are.
        Arrive({kStatus});
        EXPECT_EQ(channel.Stored().moduleStatus, 5) << c.received;
    }
}

TEST_F(ReceivePath, NearlyFullBufferMakesRoomForThePendingLine) {
    // 4000 bytes parsed, a partial reply pending near the end, then more than fits behind it.
    const std::string filler = std::string(3998, 'x') + "\r\n";
    Arrive({filler + kEth.substr(0, 40)});
    EXPECT_EQ(channel.GetReplyBits(), 0u);
    Arrive({kEth.substr(40) + kStatus + std::string(200, 'y') + "\r\n" + lumetra::FrameLine("pps_settings,REP,Y,Y")});
    EXPECT_EQ(channel.GetReplyBits(), ReplyBits::kEthernetItf | ReplyBits::kModuleStatus | ReplyBits::kPpsSettings);
    EXPECT_EQ(channel.Stored().ethernet.ipAddress[3], 4);
    EXPECT_LE(channel.ReceiveWriteOffset(), 4096u);
}

TEST_F(ReceivePath, MoreQueuedThanFitsIsReadInTurns) {
    std::string burst;
    for (int i = 0; i < 400; ++i) burst += kStatus;  // about 9.6 KB in one queued read
    burst += lumetra::FrameLine("module_status,REP,7");
    Arrive({burst});
    EXPECT_LE(channel.ReceiveWriteOffset(), 4096u);
    DrainAll();
    EXPECT_EQ(channel.Stored().moduleStatus, 7);
}

TEST_F(ReceivePath, LineLongerThanTheBufferIsDroppedUpToItsEnd) {
    // The tail of the long line looks like a reply; it must not be taken for one.
    struct Case {
        const char* name;
        std::string longLine;
    } cases[] = {
        {"tail looks like a reply", std::string(5000, 'x') + lumetra::FrameLine("mac_addr,REP,11:11:11:11:11:11")},
        {"CR LF split at the buffer end", std::string(4095, 'x') + "\r\n"},
        {"exactly the buffer", std::string(4096, 'x') + "\r\n"},
        {"many buffers", std::string(20000, 'z') + "," + lumetra::FrameLine("mac_addr,REP,11:11:11:11:11:11")},
        {"lone CR inside", std::string(3000, 'x') + "\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channel.Init();
        auto owned = std::make_unique<ScriptedLink>();
        link = owned.get();
        channel.AdoptLink(std::move(owned));
        Arrive({c.longLine + lumetra::FrameLine("mac_addr,REP,22:22:22:22:22:22")});
        DrainAll();
        EXPECT_EQ(channel.GetReplyBits(), ReplyBits::kMacAddr);
        EXPECT_EQ(channel.Stored().mac[0], 0x22);
    }
}

TEST_F(ReceivePath, GarbageNeverStopsTheNextGoodLine) {
    std::string noise;
    for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 37) % 256 == '\n' ? 'q' : (i * 37) % 256);
    Arrive({std::string("\0\0\0", 3) + "\r\n", noise, noise, std::string(2, '\0'), "\xff\xfe\r\n", "\r\n\r\n",
            kStatus});
    DrainAll();
    EXPECT_EQ(channel.Stored().moduleStatus, 5);
    EXPECT_TRUE(channel.GetReplyBits() & ReplyBits::kModuleStatus);
}

TEST_F(ReceivePath, WaitParsesWhatIsAlreadyQueuedWithoutWaiting) {
    link->chunks.push_back(kStatus);
    EXPECT_TRUE(channel.WaitForReplies(ReplyBits::kModuleStatus));
    EXPECT_TRUE(channel.WaitForReplies(ReplyBits::kModuleStatus));  // already set: at once
    EXPECT_TRUE(channel.WaitForReplies(0));
}

TEST_F(ReceivePath, LateReplyUpdatesTheStoreAfterAFailedGet) {
    int status = 0;
    EXPECT_EQ(channel.GetModuleStatus(&status), 1);
    EXPECT_EQ(status, -1);
    Arrive({kStatus});
    EXPECT_EQ(channel.GetModuleStatus(&status), 1);  // the bit was cleared by the GET; no new reply
    EXPECT_EQ(status, 5);                           // but the stored value is the late one
}

TEST_F(ReceivePath, InitRestoresTheInitialState) {
    Arrive({kStatus + lumetra::FrameLine("ptp_user_description,REP,a,b") + "partial"});
    channel.SetPortName("ttyS0");
    channel.Init();
    EXPECT_EQ(channel.GetReplyBits(), 0u);
    EXPECT_EQ(channel.Stored().moduleStatus, -1);
    EXPECT_STREQ(channel.Stored().userDesc.name, "Unknown");
    EXPECT_STREQ(channel.Stored().userDesc.location, "Unknown");
    EXPECT_EQ(channel.Link(), nullptr);
    EXPECT_EQ(channel.PortName(), "");
    EXPECT_EQ(channel.ReceiveWriteOffset(), 0u);
}

}  // namespace
