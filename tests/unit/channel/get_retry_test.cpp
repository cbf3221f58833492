// SPDX-License-Identifier: MIT
// A GET whose reply is lost, damaged or invalid asks again, at most twice, within its one bound.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "clock.h"
#include "line_framing.h"
#include "module_channel.h"
#include "notifier.h"
#include "scripted_link.h"

using lumetra::ModuleChannel;
namespace ChannelStatus = lumetra::ChannelStatus;

namespace {

// A module that answers each request with the next scripted answer ("" says nothing).
class AnsweringLink : public ScriptedLink {
public:
    // The answer is queued only after the request was written, so a reply cannot be there before
    // its question. An empty answer uses up its turn without queuing anything, and once the script
    // has run out the link stays silent. Counting calls as requests relies on each request being
    // written in one go.
    int Write(const void* bytes, int count) override {
        const int n = ScriptedLink::Write(bytes, count);
        ++requests;
        if (!answers.empty()) {
            if (!answers.front().empty()) chunks.push_back(answers.front());
            answers.pop_front();
        }
        return n;
    }
    std::deque<std::string> answers;
    int requests = 0;
};

std::string WithWrongChecksum(const std::string& body) {
    std::string framed = lumetra::FrameLine(body);
    // The line ends in two digits, CR and LF, so size - 3 is the second digit. It becomes 0, or 1
    // if it was 0 already, and thus always differs.
    framed[framed.size() - 3] = framed[framed.size() - 3] == '0' ? '1' : '0';
    return framed;
}

TEST(GetRetry, AsksAgainAtMostTwiceWithinTheBound) {
    const std::string good = lumetra::FrameLine("ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,24,100,129,Y,Y,N");
    // Damaged twice over: the checksum is wrong and the 700 is out of range. The expected status
    // is kBadChecksum, so the checksum has to be judged before the values.
    const std::string corrupted = WithWrongChecksum("ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,24,700,129,Y,Y,N");
    // The same 700 under a correct checksum, which makes the value itself the reason for the
    // refusal.
    const std::string invalid = lumetra::FrameLine("ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,24,700,129,Y,Y,N");
    const std::string noChecksum = "ptp_unit_settings,REP,00.1b.2c.ff.fe.3d.4e.5f,24,100,129,Y,Y,N\r\n";
    const std::string garbledWord = WithWrongChecksum("ptp_unit_sett\x01ngs,REP,1");
    // This line and the next belong to a reply that the GET did not ask for; they must neither
    // trigger another request nor change the reported reason.
    const std::string badTod = WithWrongChecksum("tod,REP,1285763045,TAI,Y");
    const std::string invalidTod = lumetra::FrameLine("tod,REP,1285763045,TAI,X");
    struct Case {
        const char* name;
        std::deque<std::string> answers;
        int status;
        int requests;
        long long elapsedMs;  // in virtual time: a bad reply asks again at once
    };
    // A lost reply costs 2100 / 3 = 700 ms, so two lost ones make 1400. The good answer left at
    // the end of some rows would turn a forbidden fourth request into a success. In "invalid, then
    // lost" the first attempt takes no time, yet the total is still 2100 ms, and the reason found
    // first outlives the silence after it.
    const Case cases[] = {
        {"good at once", {good}, ChannelStatus::kOk, 1, 0},
        {"lost, then good", {"", good}, ChannelStatus::kOk, 2, 700},
        {"lost twice, then good", {"", "", good}, ChannelStatus::kOk, 3, 1400},
        {"silent", {"", "", "", good}, ChannelStatus::kNoReply, 3, 2100},
        {"failed checksum, then good", {corrupted, good}, ChannelStatus::kOk, 2, 0},
        {"no checksum, then good", {noChecksum, good}, ChannelStatus::kOk, 2, 0},
        {"garbled word, then good", {garbledWord, good}, ChannelStatus::kOk, 2, 0},
        {"failed checksum three times", {corrupted, corrupted, corrupted, good}, ChannelStatus::kBadChecksum, 3, 0},
        {"invalid value three times", {invalid, invalid, invalid, good}, ChannelStatus::kInvalidValue, 3, 0},
        // The last attempt has what is left of the bound.
        {"invalid, then lost", {invalid, "", ""}, ChannelStatus::kInvalidValue, 3, 2100},
        {"another reply's bad line is not this one's", {badTod + good}, ChannelStatus::kOk, 1, 0},
        {"nor its reason", {invalid + badTod, invalid + badTod, invalid + badTod}, ChannelStatus::kInvalidValue, 3, 0},
        {"nor its field", {invalid + invalidTod, invalid + invalidTod, invalid + invalidTod},
         ChannelStatus::kInvalidValue, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumetra::VirtualClock clock;
        lumetra::RecordingNotifier notifier;
        ModuleChannel channel(clock, notifier);
        auto owned = std::make_unique<AnsweringLink>();
        // AdoptLink() takes the ownership, so this plain pointer is kept to read the counter; it
        // is good as long as the channel holds the link.
        AnsweringLink* link = owned.get();
        link->answers = c.answers;
        channel.AdoptLink(std::move(owned));
        HORIX_PTR_UnitSettingsObj unit{};
        EXPECT_EQ(channel.GetUnitSettings(&unit), c.status);
        EXPECT_EQ(link->requests, c.requests);
        EXPECT_EQ(clock.Elapsed(), lumetra::Clock::Ms(c.elapsedMs));
        // Only a good reply is ever stored.
        EXPECT_EQ(unit.priority1, c.status == ChannelStatus::kOk ? 100 : 0);
        // In the last row a bad tod line is rejected after the unit settings each time, and the
        // field must still be the one of the reply that was asked for.
        if (c.status == ChannelStatus::kInvalidValue) {
            EXPECT_STREQ(channel.LastRejection().field, "priority1");
        }
    }
}

// A SET is sent once, whatever happens to its answer: its callers read it back.
TEST(GetRetry, ASetIsNeverSentTwice) {
    // No answer, one with a wrong checksum, and one whose first word is damaged as well. For a GET
    // each of these would be a reason to ask again.
    for (const char* answer : {"", "ptp_clock_settings,OK;00\r\n", "#tp_clock_settings,OK;11\r\n"}) {
        lumetra::VirtualClock clock;
        lumetra::RecordingNotifier notifier;
        ModuleChannel channel(clock, notifier);
        auto owned = std::make_unique<AnsweringLink>();
        AnsweringLink* link = owned.get();
        link->answers = {answer};
        channel.AdoptLink(std::move(owned));
        EXPECT_EQ(channel.SetClockSettings({1, 0}), ChannelStatus::kOk) << answer;
        EXPECT_EQ(link->requests, 1) << answer;
    }
}

}  // namespace
