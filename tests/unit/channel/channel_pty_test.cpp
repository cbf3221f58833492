// SPDX-License-Identifier: MIT
// GETs over a real pseudo-terminal: against a responder, a silent peer and a hung-up one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <stdlib.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "clock.h"
#include "line_framing.h"
#include "module_channel.h"
#include "notifier.h"
#include "pty_pair.h"

using lumetra::ModuleChannel;
using lumetra::SerialLink;
namespace ChannelStatus = lumetra::ChannelStatus;

namespace {

// Plays the module on the master side: answers each correctly framed request it knows.
class Responder {
public:
    Responder(const PtyPair& pty, std::map<std::string, std::string> replies)
        : pty_(pty), replies_(std::move(replies)), thread_([this] { Run(); }) {}
    // The poll in Run() waits at most 20 ms, so the thread notices stop_ soon after it is set. The
    // join comes before any member is destroyed, because Run() uses them to the end.
    ~Responder() {
        stop_ = true;
        thread_.join();
    }
    // May be called while the thread still runs, hence the lock and the copy.
    std::string Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    // A read can end in the middle of a line or bring several, so bytes gather in `pending` and
    // are taken off one CR LF at a time. What follows the last CR LF waits for the next read.
    void Run() {
        std::string pending;
        char buf[256];
        while (!stop_) {
            pollfd p{pty_.Master(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            const ssize_t n = ::read(pty_.Master(), buf, sizeof buf);
            if (n <= 0) continue;
            pending.append(buf, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                // The 2 keeps the CR LF on the line, so that Requests() can be compared with
                // FrameLine() output byte for byte.
                const std::string line = pending.substr(0, end + 2);
                pending.erase(0, end + 2);
                {
                    // The line is recorded before its answer is sent. Once a GET has returned with
                    // its reply, its request is therefore already in Requests(). The lock is
                    // released before the framing check and the send.
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_ += line;
                }
                std::string_view body;
                // A badly framed line is recorded but gets no answer, and neither does a body
                // without an entry in the map. The test then sees the GET run out of time instead
                // of a made-up reply.
                if (!lumetra::CheckFramedLine(line, &body)) continue;
                auto it = replies_.find(std::string(body));
                if (it != replies_.end()) pty_.Send(lumetra::FrameLine(it->second));
            }
        }
    }

    // Held by reference: the PtyPair must outlive the responder, so tests declare it first.
    const PtyPair& pty_;
    std::map<std::string, std::string> replies_;
    mutable std::mutex mutex_;
    std::string requests_;
    std::atomic<bool> stop_{false};
    // Declared last on purpose: members are built in this order, and the thread starts using the
    // others as soon as it is constructed.
    std::thread thread_;
};

TEST(ChannelOverPty, GetReturnsTheResponderValues) {
    PtyPair pty;
    lumetra::RecordingNotifier notifier;
    // Real time: the GET returns as soon as the reply is parsed, so nothing waits long.
    ModuleChannel channel(lumetra::SystemClock(), notifier);
    channel.SetPortName(pty.SlavePath());
    ASSERT_TRUE(channel.OpenLink());
    EXPECT_TRUE(notifier.notices.empty());

    // Keys and values are bare bodies; the responder strips and adds the checksum and line end
    // itself.
    Responder responder(pty, {
                                 {"ethernet_itf,GET", "ethernet_itf,REP,N,192.168.001.010,255.255.255.000,"
                                                      "192.168.001.001,192.168.001.010"},
                                 {"ptp_user_description,GET", "ptp_user_description,REP,Rack 4,Lab B"},
                                 {"ptp_port_state,GET,1", "ptp_port_state,REP,1,Y,SLAVE,Y"},
                             });
    HORIX_PTR_EthernetItfObj eth{};
    ASSERT_EQ(channel.GetEthernetItf(&eth), 0);
    EXPECT_EQ(eth.dhcpEnabled, 0);
    EXPECT_EQ(std::vector<unsigned char>(eth.gateway, eth.gateway + 4), (std::vector<unsigned char>{192, 168, 1, 1}));

    HORIX_PTR_UserDescObj desc{};
    ASSERT_EQ(channel.GetUserDesc(&desc), 0);
    EXPECT_STREQ(desc.name, "Rack 4");
    EXPECT_STREQ(desc.location, "Lab B");

    HORIX_PTR_PortStateObj state{};
    ASSERT_EQ(channel.GetPortState(&state), 0);
    // The word SLAVE in the reply is handed out as the number 8.
    EXPECT_EQ(state.portState, 8);
    EXPECT_EQ(state.link, 1);

    // One line per GET, in call order. A request that was repeated although its reply came would
    // show up here as a second copy.
    EXPECT_EQ(responder.Requests(),
              lumetra::FrameLine("ethernet_itf,GET") + lumetra::FrameLine("ptp_user_description,GET") + lumetra::FrameLine("ptp_port_state,GET,1"));
    channel.FreeLink();
    EXPECT_EQ(channel.Link(), nullptr);
}

// A terminal whose master side answers only when the test sends something. The port is named but
// not opened here, so a test can change the name first. The channel is declared last because it is
// constructed with the clock and the notifier, which must exist before it and outlive it.
class SilentPty : public ::testing::Test {
protected:
    SilentPty() : channel(clock, notifier) {
        channel.SetPortName(pty.SlavePath());
    }
    PtyPair pty;
    lumetra::VirtualClock clock;
    lumetra::RecordingNotifier notifier;
    ModuleChannel channel;
};

TEST_F(SilentPty, GetFailsAfterTheFullWaitWithTheStoredValues) {
    ASSERT_TRUE(channel.OpenLink());
    HORIX_PTR_UserDescObj desc{};
    int status = 0;
    HORIX_PTR_EthernetItfObj eth;
    // Filled with a pattern so that the zeros checked below prove that a failed GET still writes
    // the stored values to its output.
    std::memset(&eth, 0x55, sizeof eth);

    EXPECT_EQ(channel.GetEthernetItf(&eth), 1);
    EXPECT_EQ(clock.Elapsed(), std::chrono::milliseconds(2100));
    EXPECT_EQ(eth.dhcpEnabled, 0);
    EXPECT_EQ(eth.ipAddress[0], 0);
    EXPECT_EQ(channel.GetUserDesc(&desc), 1);
    EXPECT_STREQ(desc.name, "Unknown");
    EXPECT_EQ(channel.GetModuleStatus(&status), 1);
    EXPECT_EQ(status, -1);
    // The clock is not reset between the GETs, so their waits add up: each has its own bound of
    // 2100 ms, 6300 ms together.
    EXPECT_EQ(clock.Elapsed(), std::chrono::milliseconds(3 * 2100));
    // Each GET asked three times, the bound split between the attempts.
    auto thrice = [](const char* line) {
        const std::string framed = lumetra::FrameLine(line);
        return framed + framed + framed;
    };
    const std::string sent = thrice("ethernet_itf,GET") + thrice("ptp_user_description,GET") + thrice("module_status,GET");
    EXPECT_EQ(pty.Receive(sent.size()), sent);
}

TEST_F(SilentPty, ReplyAlreadyQueuedEndsTheWaitAtOnce) {
    ASSERT_TRUE(channel.OpenLink());
    pty.Send(lumetra::FrameLine("module_status,REP,4"));
    // The body has 19 characters, and ";", two checksum digits and CR LF make it 24 bytes. The
    // whole line must have reached the slave side before the GET starts, or the zero wait expected
    // below would depend on timing.
    ASSERT_TRUE(PtyPair::WaitQueued(channel.Link()->Fd(), 24));
    int status = 0;
    EXPECT_EQ(channel.GetModuleStatus(&status), 0);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(clock.Elapsed(), std::chrono::milliseconds(0));  // no blind 100 ms sleep first
}

TEST_F(SilentPty, LostPortFailsEveryRequestAtOnceAndOpensAgainWhenBack) {
    // The port is reached through a link that the test points at a new pseudo-terminal when
    // the "adapter" comes back, as the emulator republishes its port.
    char dirTemplate[] = "/tmp/lumetra-port-XXXXXX";
    // mkdtemp() replaces the X's in place, so dirTemplate holds the real name from here on. The
    // link has to be unlinked before the final rmdir(), which takes only an empty directory.
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string port = std::string(dirTemplate) + "/ttyTEST0";
    ASSERT_EQ(::symlink(pty.SlavePath().c_str(), port.c_str()), 0);
    channel.SetPortName(port);
    ASSERT_TRUE(channel.OpenLink());
    pty.CloseMaster();  // unplugged: EIO on writes, a hang-up on reads

    using Request = std::function<int(ModuleChannel&)>;
    // One request of each kind. The SET matters most: on an open port it counts as taken without
    // an answer, but on a lost one it must report the failure.
    const std::pair<const char*, Request> requests[] = {
        {"GET", [](ModuleChannel& c) { int s = 0; return c.GetModuleStatus(&s); }},
        {"reset", [](ModuleChannel& c) { return c.Reset(0); }},
        {"save", [](ModuleChannel& c) { return c.SaveToRom(); }},
        {"reinit", [](ModuleChannel& c) { return c.Reinit(); }},
        {"SET", [](ModuleChannel& c) { return c.SetClockSettings(HORIX_PTR_ClockSettingsObj{}); }},
        {"ack", [](ModuleChannel& c) { return c.AckPortState(); }},
    };
    // The symlink still names the terminal whose master was closed, so no request in this loop can
    // get the port back.
    for (const auto& [name, request] : requests) {
        EXPECT_EQ(request(channel), ChannelStatus::kLinkDown) << name;
        EXPECT_EQ(clock.Elapsed(), std::chrono::milliseconds(0)) << name;  // no 2.1 s wait
    }
    EXPECT_TRUE(channel.Link()->Lost());
    channel.Drain();
    EXPECT_TRUE(notifier.notices.empty());  // reopening tries are silent

    // Back: the next request opens the port again and carries on.
    PtyPair back;
    // symlink() does not replace an existing name, so the old link goes first. The channel still
    // has the same port name, which now leads to the new terminal.
    ASSERT_EQ(::unlink(port.c_str()), 0);
    ASSERT_EQ(::symlink(back.SlavePath().c_str(), port.c_str()), 0);
    EXPECT_EQ(channel.SaveToRom(), ChannelStatus::kNoReply);  // sent, but nobody confirmed it
    EXPECT_EQ(back.Receive(lumetra::FrameLine("save_to_rom,COM").size()), lumetra::FrameLine("save_to_rom,COM"));
    back.Send(lumetra::FrameLine("module_status,REP,4"));
    // The descriptor is asked for again here because the channel has opened the port anew since
    // the loss.
    ASSERT_TRUE(PtyPair::WaitQueued(channel.Link()->Fd(), 24));
    int status = 0;
    EXPECT_EQ(channel.GetModuleStatus(&status), ChannelStatus::kOk);
    EXPECT_EQ(status, 4);
    ::unlink(port.c_str());
    ::rmdir(dirTemplate);
}

TEST_F(SilentPty, LostPortEndsAPendingGetAtOnce) {
    // Real time here: the peer hangs up while the GET waits for its reply, and the GET must
    // end with the port lost, not with a reply that never came.
    ModuleChannel real(lumetra::SystemClock(), notifier);
    real.SetPortName(pty.SlavePath());
    ASSERT_TRUE(real.OpenLink());
    std::thread hangUp([this] {
        // Receiving the whole request first makes sure that the GET has been sent before the
        // hang-up. Closing earlier would test a port lost before the request instead.
        pty.Receive(lumetra::FrameLine("module_status,GET").size());
        pty.CloseMaster();
    });
    int status = 0;
    // EXPECT rather than ASSERT: a failed ASSERT would return before the join, and destroying a
    // thread that is still joinable ends the whole program.
    EXPECT_EQ(real.GetModuleStatus(&status), ChannelStatus::kLinkDown);
    hangUp.join();
}

TEST_F(SilentPty, PortThatCannotOpenIsReportedAndEveryRequestFailsAtOnce) {
    channel.SetPortName("/dev/lumetra-no-such-port");
    EXPECT_FALSE(channel.OpenLink());
    // ASSERT, because the next lines index the first notice.
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].text, "Error to open COM port.");
    EXPECT_EQ(notifier.notices[0].icon, lumetra::NoticeIcon::None);
    EXPECT_NE(channel.Link(), nullptr);  // the closed link is kept
    EXPECT_FALSE(channel.IsLinkOpen());
    HORIX_PTR_ClockPropObj props{};
    EXPECT_EQ(channel.GetClockProperties(&props), ChannelStatus::kLinkDown);
    EXPECT_EQ(clock.Elapsed(), std::chrono::milliseconds(0));
    EXPECT_EQ(channel.Reset(0), ChannelStatus::kLinkDown);
    // Nothing is checked afterwards: draining a channel whose link never opened just has to
    // return.
    channel.Drain();
}

TEST_F(SilentPty, PortHeldByAnotherProgramFailsToOpen) {
    SerialLink other;
    // `other` keeps the terminal open during the attempt below. The port is held exclusively, even
    // against a second open from the same process.
    ASSERT_TRUE(other.Open(pty.SlavePath()));
    EXPECT_FALSE(channel.OpenLink());
    EXPECT_EQ(notifier.notices.size(), 1u);
}

}  // namespace
