// SPDX-License-Identifier: MIT
// The board's operations on lumetrad's lines: every request and result arrives as it left and is
// what the schemas say, bad members are refused with a reason, and the MAC password travels with
// its write only, never shown in a refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daemon_protocol.h"
#include "json_schema.h"
#include "utf8_text.h"

namespace lumetra::lumetrad {
namespace {

using nlohmann::json;

// Sends board requests and replies through their JSON line form and back, and checks each line
// against the schema files. Requests are built as structures, written by RequestLine and read by
// ParseRequest; results go through ReplyLine and ParseReply, and most are also turned back into
// their own types. Malformed requests are built as raw JSON, because the structures could not
// express them, and must give an exact error text. The last test follows the MAC password, which
// may appear in its own write but in no error text.
Request BoardRequestOf(const BoardRequest& board) {
    Request r;
    r.id = 9;
    r.kind = RequestKind::Board;
    r.module = {false, 0, 0, ""};
    r.board = board;
    return r;
}

// Gives one request per operation, then fills in members by position: all[1] is Events, all[3]
// RefsAdd, all[4] RefsRemove, all[6] UpdateBegin and all[7] UpdateData. Reordering the list or
// inserting an operation means changing these indexes too.
std::vector<BoardRequest> EveryBoardRequest() {
    std::vector<BoardRequest> all;
    for (BoardOp op : {BoardOp::Status, BoardOp::Events, BoardOp::Refs, BoardOp::RefsAdd, BoardOp::RefsRemove,
                       BoardOp::Reset, BoardOp::UpdateBegin, BoardOp::UpdateData, BoardOp::UpdateTick,
                       BoardOp::UpdateStop}) {
        BoardRequest b;
        b.op = op;
        all.push_back(b);
    }
    EventStamps stamps{};
    // Values at the edge: second 60, as in a leap second, and the largest nanosecond count. The
    // other stamps keep their defaults.
    stamps[2] = {2026, 352, 23, 59, 60, 999999999};
    all[1].baseline = stamps;
    // The priority is the largest 32-bit unsigned value, and an empty PPS name must be accepted.
    EXPECT_EQ(MakeRefEntry("GPS", "", "4294967295", all[3].entry), std::nullopt);
    // The highest index allowed; 15 is refused in the test of bad members.
    all[4].index = 14;
    // The explicit length of 12 keeps the zero bytes, at which a plain C string would end. The
    // quotes in the name make the JSON writer escape them.
    all[6].images[0] = {"fpga \"new\".bin", 30000, std::string("1.5C\0\0\0\1\0\0\x75\x30", 12), std::string(8, '\xff')};
    // An image of 10 bytes is shorter than a 12-byte header, so the header holds all of it and the
    // trailer is empty.
    all[6].images[1] = {"short", 10, std::string(10, 'x'), ""};
    all[7].image = kFirmwareImage;
    all[7].offset = 6144;
    // A zero byte and bytes that are not valid UTF-8 can only cross a JSON line in hexadecimal.
    all[7].data = std::string("\0\x01\xfe\xff", 4);
    return all;
}

TEST(BoardProtocol, EveryRequestArrivesAsItLeftAndMatchesTheSchema) {
    test::SchemaSet schemas(LUMETRAD_SCHEMA_DIR);
    for (const BoardRequest& b : EveryBoardRequest()) {
        const std::string line = RequestLine(BoardRequestOf(b));
        EXPECT_EQ(schemas.Validate("request.json", json::parse(line)), std::vector<std::string>{}) << line;
        const ParsedRequest parsed = ParseRequest(line);
        ASSERT_TRUE(parsed.request) << parsed.error << " " << line;
        const BoardRequest& back = parsed.request->board;
        EXPECT_EQ(back.op, b.op);
        // Equal lines alone would not reveal a member that RequestLine leaves out, since it would
        // be missing from both. The byte strings and names are therefore compared directly as
        // well.
        EXPECT_EQ(RequestLine(*parsed.request), line);
        EXPECT_EQ(back.data, b.data);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(back.images[i].header, b.images[i].header);
            EXPECT_EQ(back.images[i].trailer, b.images[i].trailer);
            EXPECT_EQ(back.images[i].name, b.images[i].name);
        }
    }
}

TEST(BoardProtocol, BadMembersAreRefusedWithAReason) {
    const json module = {{"board", 0}, {"instance", 0}};
    // Two digits make a byte: 24 digits for the 12-byte header and 16 for the 8-byte trailer.
    const std::string header = std::string(24, '0'), trailer = std::string(16, '0');
    const json image = {{"name", "a"}, {"length", 100}, {"header", header}, {"trailer", trailer}};
    // Several cases sit one step past a limit: a name of 5 characters where 4 fit, index 15 of
    // 0..14, and a length of 67108865 where 67108864 is the most. "abc" fails for its odd number
    // of digits, "zz" for its characters.
    const struct {
        json members;
        const char* error;
    } cases[] = {
        {{{"op", "flash"}}, "op must be one of status, events, refs, refs_add, refs_remove, reset, update_begin, "
                            "update_data, update_tick, update_stop"},
        {{{"op", "events"}, {"baseline", {1, 2}}}, "baseline must be five stamps of six numbers"},
        {{{"op", "refs_add"}, {"entry", {{"time_ref", "GPS"}, {"pps_ref", "GPS"}}}},
         "entry must hold time_ref, pps_ref and priority"},
        {{{"op", "refs_add"}, {"entry", {{"time_ref", "GPSXX"}, {"pps_ref", "GPS"}, {"priority", 1}}}},
         "time reference name must be at most 4 printable ASCII characters"},
        {{{"op", "refs_remove"}, {"index", 15}}, "index must be 0..14"},
        {{{"op", "update_begin"}, {"fpga", image}}, "firmware must describe the image"},
        {{{"op", "update_begin"}, {"fpga", image}, {"firmware", {{"name", "b"}, {"length", 67108865}, {"header", header}, {"trailer", trailer}}}},
         "firmware length must be 0..67108864"},
        {{{"op", "update_begin"}, {"fpga", {{"name", "a"}, {"length", 100}, {"header", "00"}, {"trailer", trailer}}}, {"firmware", image}},
         "fpga header and trailer must be the image's first 12 and last 8 bytes in hexadecimal"},
        {{{"op", "update_data"}, {"image", "fpga"}, {"offset", 0}, {"data", "abc"}}, "data must be bytes in hexadecimal"},
        {{{"op", "update_data"}, {"image", "fpga"}, {"offset", 0}, {"data", "zz"}}, "data must be bytes in hexadecimal"},
        {{{"op", "update_data"}, {"image", "cpld"}, {"offset", 0}, {"data", "00"}}, "image must be fpga or firmware"},
    };
    for (const auto& c : cases) {
        json doc = {{"lumetrad", 1}, {"id", 4}, {"request", "board"}, {"module", module}};
        // The case's members are merged into an otherwise valid request, so the error can only
        // come from them.
        doc.update(c.members);
        const ParsedRequest parsed = ParseRequest(doc.dump());
        EXPECT_FALSE(parsed.request) << doc.dump();
        EXPECT_EQ(parsed.error, c.error) << doc.dump();
        // The id survives a refusal, which lets the sender match the error to its request.
        EXPECT_EQ(parsed.id, 4);
    }
}

TEST(BoardProtocol, EveryResultArrivesAsItLeftAndMatchesTheSchema) {
    test::SchemaSet schemas(LUMETRAD_SCHEMA_DIR);
    const Outcome failed = Outcome::Failed(Transport::Board, "HORIX_SS_getSync", 14);
    // Wraps a result in a reply line, validates it, and requires the parsed body to hold the same
    // operation and JSON. Reading that JSON back into a typed result is checked separately below.
    const auto check = [&](BoardOp op, const json& result) {
        const std::string line = ReplyLine(Reply{3, RequestKind::Board, BoardReply{op, result}});
        EXPECT_EQ(schemas.Validate("reply.json", json::parse(line)), std::vector<std::string>{}) << line;
        const ParsedReply parsed = ParseReply(line);
        ASSERT_TRUE(parsed.reply) << parsed.error;
        const auto* board = std::get_if<BoardReply>(&parsed.reply->body);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->op, op);
        EXPECT_EQ(board->result, result);
    };

    StatusResult status;
    // The clock fields are binary-coded decimal: hour 0x23 is 23, not 35, as the expected time
    // text shows.
    status.values.clock = HORIX_TimeBcdObj{0x2026, 0x352, 0x23, 0x59, 0x59, 0x999, 0x1};
    status.values.subSecond = true;
    status.values.timeScale = 0;
    status.values.timeRef = "GPS";
    status.values.holdover = 1;
    status.values.failures = {failed};
    // The sync state itself is left unset and only the reason for its absence is given; both must
    // come back that way.
    status.values.why.sync = FailureText(failed);
    status.versions = {"2.10", "1.07"};
    check(BoardOp::Status, StatusResultJson(status));
    const auto statusBack = StatusResultFrom(StatusResultJson(status));
    ASSERT_TRUE(statusBack);
    EXPECT_EQ(StatusTexts(statusBack->values).time, "23:59:59");
    EXPECT_EQ(statusBack->values.why.sync, FailureText(failed));
    EXPECT_EQ(FailureText(statusBack->values.failures.at(0)), FailureText(failed));
    EXPECT_FALSE(statusBack->values.sync);

    EventsResult events;
    BoardEvent e = BoardEventOf(HORIX_EVENT_TIME_REF);
    e.time = {2026, 1, 2, 3, 4, 5};
    e.reference = "PTP";
    events.events = {e, BoardEventOf(HORIX_EVENT_HOLDOVER_ENTRY)};
    events.stamps[0] = e.time;
    check(BoardOp::Events, EventsResultJson(events));
    const auto eventsBack = EventsResultFrom(EventsResultJson(events));
    ASSERT_TRUE(eventsBack);
    ASSERT_EQ(eventsBack->events.size(), 2u);
    EXPECT_EQ(eventsBack->events[0].Line(), e.Line());
    EXPECT_STREQ(eventsBack->events[1].key, "holdover_entry");

    RefTableChange refs;
    // The change failed, yet the reply still carries the table, so a client can show the entries
    // as they stand.
    refs.change = failed;
    // Filling only the fourth row shows that rows keep their position on the way.
    ASSERT_EQ(MakeRefEntry("IRIG", "PPS", "7", refs.table[3]), std::nullopt);
    check(BoardOp::RefsAdd, RefsResultJson(refs));
    const auto refsBack = RefsResultFrom(RefsResultJson(refs));
    ASSERT_TRUE(refsBack);
    EXPECT_EQ(RefTableLines(refsBack->table), RefTableLines(refs.table));
    EXPECT_FALSE(refsBack->change);

    BoardResetResult reset;
    reset.reset = Outcome::Done(Transport::Board);
    reset.versions = {"2.10", "1.07"};
    check(BoardOp::Reset, ResetResultJson(reset));

    UpdateTickResult tick;
    // A stopped update fills the optional parts too: the problem text, the images not taken and
    // the versions.
    tick.outcome = UpdateSession::Outcome::Stopped;
    tick.view = {"Run-time FPGA image", "Download", 1, 40};
    tick.problem = "stopped before the image was sent whole; the upload was cancelled on the board";
    tick.cancelled = true;
    tick.notTaken = {"Run-time firmware image"};
    tick.versions = VersionTexts{"2.10", "1.07"};
    check(BoardOp::UpdateTick, UpdateTickResultJson(tick));
    const auto tickBack = UpdateTickResultFrom(UpdateTickResultJson(tick));
    ASSERT_TRUE(tickBack);
    EXPECT_EQ(tickBack->outcome, UpdateSession::Outcome::Stopped);
    EXPECT_EQ(tickBack->view.percentBar, 40);
    EXPECT_EQ(tickBack->notTaken, tick.notTaken);
    check(BoardOp::UpdateData, {{"received", 6144}});
    check(BoardOp::UpdateBegin, json::object());

    // Counter-check of the schema: a status reply with a table as its result must be rejected,
    // otherwise the empty error lists above would prove little.
    EXPECT_FALSE(schemas.Validate("reply.json", json::parse(R"({"lumetrad":1,"id":1,"reply":"board","op":"status","result":{"table":[]}})")).empty());
    // A result that cannot be read is refused, not taken half.
    json broken = RefsResultJson(refs);
    // Takes one row out of the table, so it no longer has its full number of entries.
    broken["table"].erase(3);
    EXPECT_FALSE(RefsResultFrom(broken));
}

TEST(BoardProtocol, TheMacPasswordTravelsWithItsWriteOnlyAndNoRefusalShowsIt) {
    Request write;
    write.id = 2;
    write.kind = RequestKind::Write;
    write.write = WriteId::MacAddress;
    // The record holds the password in a fixed character array, so the copy is given the array's
    // size.
    CopyText(write.records.macAddress.password, sizeof write.records.macAddress.password, "Pw-8812x");
    const ParsedRequest parsed = ParseRequest(RequestLine(write));
    ASSERT_TRUE(parsed.request) << parsed.error;
    EXPECT_STREQ(parsed.request->records.macAddress.password, "Pw-8812x");

    const json module = {{"board", 0}, {"instance", 0}};
    const struct {
        json doc;
        const char* error;
    } refused[] = {
        {{{"write", "user_desc"}, {"values", {{"name", "a"}, {"location", "b"}}}, {"password", "Pw-8812x"}},
         "only the mac_address write carries a password"},
        {{{"write", "mac_address"}, {"values", {{"mac_address", "02:00:00:00:00:01"}}}, {"password", "Pw-8812x-and-far-too-long"}},
         "password must be a text of at most 15 bytes"},
    };
    for (const auto& r : refused) {
        json doc = {{"lumetrad", 1}, {"id", 5}, {"request", "write"}, {"module", module}};
        doc.update(r.doc);
        const ParsedRequest p = ParseRequest(doc.dump());
        EXPECT_FALSE(p.request);
        EXPECT_EQ(p.error, r.error);
        // Both refused passwords begin with this text, so the one search covers the two cases.
        EXPECT_EQ(p.error.find("Pw-8812x"), std::string::npos);
    }
}

}  // namespace
}  // namespace lumetra::lumetrad
