// SPDX-License-Identifier: MIT
// lumetrad's lines: every read's and write's values arrive as they left, an exchange's failure
// reads the same on both sides, bad lines are refused with a reason, and every kind of message
// is what the schemas under docs/schema/lumetrad say.
#include "daemon_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "channel_status.h"
#include "daemon_events.h"
#include "json_schema.h"

namespace lumetra::lumetrad {
namespace {

using nlohmann::json;

// Every field of every record given a value of its own, up to the limits of its storage: the
// numbers are the record's bytes set to a pattern, the texts UTF-8 that fills their capacity.
ModuleRecords Patterned() {
    // The object is built first and then overwritten byte by byte, so numeric fields of any width
    // get a value without being named here, and a field added later is covered too.
    ModuleRecords r;
    auto* raw = reinterpret_cast<unsigned char*>(&r);
    // The bytes start 0x81, 0xA6, 0xCB, 0xF0, 0x15 and wrap at 256. Because 37 is odd, a byte
    // value comes back only after 256 positions, so neighbouring fields differ and a mix-up
    // between them shows.
    for (std::size_t i = 0; i < sizeof r; ++i) raw[i] = static_cast<unsigned char>(0x81 + i * 37);
    // Text fields cannot keep the raw pattern, which is not valid UTF-8, so this second pass
    // replaces it with real text.
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields)
            if (f.type == ValueType::Text) {
                auto bytes = f.access.bytes(r);
                // The text is built to exactly the capacity without cutting a character in half.
                // With a capacity of 15, seven two-byte characters give 14 bytes and the "x" below
                // fills the last one.
                std::string text;
                while (text.size() + 2 <= f.capacity) text += "\xC3\xA9";  // é
                if (text.size() < f.capacity) text += "x";
                // The whole storage is zeroed before the copy, so that no pattern byte is left
                // behind the text where the storage is longer than the text.
                std::fill(bytes.begin(), bytes.end(), 0);
                std::memcpy(bytes.data(), text.data(), text.size());
            }
    // This has to follow the byte loop, which would overwrite it. It gives the field a known
    // negative number, so a lost sign would be noticed.
    r.resetCause = -7;
    return r;
}

// Compares only the fields that belong to one read, since a read reply answers for a single read
// and the other fields of the parsed records mean nothing here. EXPECT rather than ASSERT lets one
// run report every field that differs, by key.
void ExpectSameFields(ReadId read, const ModuleRecords& a, const ModuleRecords& b) {
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields) {
            if (f.read != read || f.type == ValueType::Placeholder) continue;
            EXPECT_EQ(FieldText(f, a), FieldText(f, b)) << f.key;
            // Where a field has a getter, its value is compared as well as its text, so a
            // difference that the wording might hide still fails.
            if (f.access.get != nullptr) {
                EXPECT_EQ(f.access.get(a), f.access.get(b)) << f.key;
            }
        }
}

// One event of each form: a state, a reference, lost and back, values, settings by a client
// and by another program.
std::vector<ModuleEvent> SampleEvents(const ModuleRecords& records) {
    // The members are the serial flag, board, instance and port. The first name is therefore board
    // 0, instance 1, worded as "0-1", and the second is known by its port path alone.
    const ModuleName board{false, 0, 1, ""}, serial{true, 0, 0, "/dev/ttyUSB0"};
    const auto event = [](const char* kind, const ModuleName& m, json before, json after) {
        ModuleEvent e;
        e.kind = kind;
        e.time = "2026-12-18T12:52:22.123Z";
        e.module = m;
        e.before = std::move(before);
        e.after = std::move(after);
        return e;
    };
    // The order matters: the assignments below and the expected texts in the event test pick
    // events by index. Add new forms at the end, or renumber both places.
    std::vector<ModuleEvent> events = {
        event("sync_state", board, true, false),
        event("time_reference", board, "GPS", "PTP"),
        event("port_state", serial, "Slave", "Listening"),
        event("clock_class", serial, 6, 7),
        event("module_lost", board, nullptr, "the connection broke"),
        event("module_back", board, "the connection broke", nullptr),
        event("changed", serial, nullptr, nullptr),
        event("settings", board, WriteValues(WriteId::PpsEnable, ModuleRecords{}), WriteValues(WriteId::PpsEnable, records)),
        event("settings", serial, json::object({{"priority2", 120}}), json::object({{"priority2", 44}})),
    };
    // The read belongs to some kinds only, so it is filled in after the common parts. In the
    // expected wording it appears as "(clock_quality)" for event 3 and as "settings unit" for
    // event 8.
    events[2].read = ReadId::PortState;
    events[3].read = ReadId::ClockQuality;
    events[6].read = ReadId::ClockProperties;
    events[6].values = ReadValues(ReadId::ClockProperties, records);
    events[7].read = ReadId::PpsEnable;
    // Event 7 names who made the change and event 8 leaves this empty. That alone decides between
    // "changed by alice (lumetractl)" and "changed by another program".
    events[7].by = {{"user", "alice"}, {"program", "lumetractl"}};
    events[8].read = ReadId::Unit;
    return events;
}

// Each sample is written, parsed and written again, and the two lines are compared. This way a
// field lost in parsing shows up without the test having to compare events member by member.
TEST(DaemonProtocol, EventLinesReadBackAndAreWordedForPeople) {
    const std::vector<ModuleEvent> events = SampleEvents(Patterned());
    for (const ModuleEvent& e : events) {
        const std::string line = EventLine(e);
        EXPECT_TRUE(IsEventLine(line)) << line;
        // An event answers no request, so its line must not carry the id by which replies are
        // matched.
        EXPECT_EQ(line.find("\"id\""), std::string::npos) << line;
        const auto back = ParseEventLine(line);
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(EventLine(*back), line);
    }
    // Pairs of an index into the samples and the full text expected for it. The time loses its "T"
    // and "Z", and true and false become Yes and No. Event 7 is checked separately below.
    const std::pair<std::size_t, const char*> words[] = {
        {0, "2026-12-18 12:52:22.123 0-1 synchronised: Yes -> No"},
        {1, "2026-12-18 12:52:22.123 0-1 time reference: GPS -> PTP"},
        {2, "2026-12-18 12:52:22.123 /dev/ttyUSB0 port state: Slave -> Listening"},
        {3, "2026-12-18 12:52:22.123 /dev/ttyUSB0 clock class (clock_quality): 6 -> 7"},
        {4, "2026-12-18 12:52:22.123 0-1 lost: the connection broke"},
        {5, "2026-12-18 12:52:22.123 0-1 back"},
        {8, "2026-12-18 12:52:22.123 /dev/ttyUSB0 settings unit changed by another program: priority2 120 -> 44"},
    };
    for (const auto& [i, text] : words) EXPECT_EQ(EventText(events[i]), text);
    // A search from the end limited to position 0 is a starts-with test. Only the beginning is
    // fixed, because the new value comes from the byte pattern and is not spelled out here.
    EXPECT_EQ(EventText(events[7]).rfind("2026-12-18 12:52:22.123 0-1 settings pps_enable changed by alice (lumetractl): pps_enable 0 -> ", 0), 0u)
        << EventText(events[7]);
    // Replies are not events, nor is a line of another version.
    Reply watch{3, RequestKind::Watch, ListReply{}};
    EXPECT_FALSE(IsEventLine(ReplyLine(watch)));
    EXPECT_FALSE(ParseEventLine(R"({"lumetrad":2,"event":"sync_state","time":"t","module":{"board":0,"instance":0}})"));
    EXPECT_FALSE(ParseEventLine(R"({"lumetrad":1,"event":"changed","time":"t","module":{"board":0,"instance":0},"read":"nope"})"));
}

TEST(DaemonProtocol, EveryReadArrivesExactlyAndFieldKeysAreUniquePerRecord) {
    const ModuleRecords sent = Patterned();
    // Counting up to kReadCount and casting takes in a newly added read without a change to this
    // test.
    for (std::size_t i = 0; i < kReadCount; ++i) {
        const auto read = static_cast<ReadId>(i);
        // Key and id must be inverses of each other, or a reply's read would come back as another
        // one.
        ASSERT_EQ(ReadFromKey(ReadKey(read)), read);
        // The set starts empty for each read: two reads may share a key, but within one read a
        // repeated key would make one JSON member stand for two fields.
        std::set<std::string> keys;
        for (const GroupInfo& g : AllGroups())
            for (const FieldInfo& f : g.fields)
                if (f.read == read && f.type != ValueType::Placeholder) {
                    EXPECT_TRUE(keys.insert(f.key).second) << "two fields " << f.key << " in " << ReadKey(read);
                }

        Reply reply{41, RequestKind::Read, ExchangeReply{Outcome::Done(Transport::Serial), read, sent}};
        const std::string line = ReplyLine(reply);
        // Messages are separated by line ends, so a newline inside one would cut the reply in two.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const ParsedReply back = ParseReply(line);
        // ASSERT is needed here, since the lines below dereference the parsed reply.
        ASSERT_TRUE(back.reply) << back.error << "\n" << line;
        EXPECT_EQ(back.reply->id, 41);
        const auto& x = std::get<ExchangeReply>(back.reply->body);
        ASSERT_EQ(x.read, read);
        ExpectSameFields(read, sent, x.records);
    }
}

TEST(DaemonProtocol, EveryWriteRequestCarriesItsFieldsExactly) {
    const ModuleRecords sent = Patterned();
    // Unlike the reads, the writes are listed by hand, so a new WriteId is tested only once it is
    // added here.
    for (WriteId write : {WriteId::Ethernet, WriteId::MacAddress, WriteId::Unit, WriteId::ClockSettings,
                          WriteId::PortSettings, WriteId::PpsRisingEdge, WriteId::PpsEnable, WriteId::Tod,
                          WriteId::PortState, WriteId::UserDesc}) {
        Request r;
        r.id = 7;
        r.kind = RequestKind::Write;
        r.module = {true, 0, 0, "/dev/ttyS0"};
        r.write = write;
        r.records = sent;
        const ParsedRequest back = ParseRequest(RequestLine(r));
        ASSERT_TRUE(back.request) << back.error;
        EXPECT_EQ(back.request->module, r.module);
        EXPECT_EQ(back.request->write, write);
        const json values = WriteValues(write, sent);
        // Without this check, a write that yields no values at all would pass the comparison
        // below, as two empty objects are equal.
        EXPECT_FALSE(values.empty()) << WriteKey(write);
        EXPECT_EQ(WriteValues(write, back.request->records), values) << WriteKey(write);
    }
}

TEST(DaemonProtocol, FailuresReadTheSameAfterTheTrip) {
    // The one case that also names a field and the text of its value, so both have to survive the
    // trip for the wording to match.
    Outcome invalid = Outcome::Failed(Transport::Serial, "GetUnitSettings", ChannelStatus::kInvalidValue);
    invalid.field = "priority1";
    std::strcpy(invalid.value, "700");
    const Outcome cases[] = {
        Outcome::Done(Transport::Board),
        Outcome::Failed(Transport::Board, "HORIX_PTR_getUnitSettings", 14),
        Outcome::Failed(Transport::Serial, "GetPortState", ChannelStatus::kNoReply),
        Outcome::Unsupported(Transport::Serial, "ClockProperties"),
        Outcome::NotSent(Transport::Board, "--timeout"),
        invalid,
    };
    for (const Outcome& o : cases) {
        Reply reply{3, RequestKind::Command, ExchangeReply{o, std::nullopt, {}}};
        const ParsedReply back = ParseReply(ReplyLine(reply));
        ASSERT_TRUE(back.reply) << back.error;
        const Outcome& got = std::get<ExchangeReply>(back.reply->body).outcome;
        // Outcomes are compared by the sentence people get to read and by success, not member by
        // member.
        EXPECT_EQ(FailureText(got), FailureText(o));
        EXPECT_EQ(got.Ok(), o.Ok());
    }
    // A field the description does not know is not taken as one.
    EXPECT_FALSE(OutcomeFromJson(json{{"transport", "serial"}, {"ok", false}, {"call", "Get"}, {"status", 5},
                                      {"unsupported", false}, {"field", "no_such"}, {"value", "1"}}));
}

TEST(DaemonProtocol, BadRequestLinesAreRefusedWithAReason) {
    // The argument is pasted in straight after "write":, so it holds the write's name and may go
    // on with further members, as in "unit","values":{...}.
    const auto write = [](const std::string& values) {
        return R"({"lumetrad":1,"id":9,"request":"write","module":{"board":0,"instance":0},"write":)" + values + "}";
    };
    // A complete set of values from default records. Each bad variant is a copy with one thing
    // changed, so the reason expected can only come from that change.
    json unit = WriteValues(WriteId::Unit, ModuleRecords{});
    json bigPriority = unit;
    bigPriority["priority1"] = 10000000000LL;  // beyond the record's int
    json missing = unit;
    missing.erase("priority1");
    json extra = unit;
    extra["bogus"] = 1;
    json ethernet = WriteValues(WriteId::Ethernet, ModuleRecords{});
    json badAddress = ethernet;
    badAddress["ip_address"] = "192.168.1";
    json desc = WriteValues(WriteId::UserDesc, ModuleRecords{});
    json longName = desc;
    // One byte more than the 15 that the error message names as the limit.
    longName["name"] = std::string(16, 'n');
    struct Case {
        std::string line;
        std::string reason;  // a part of the error
        std::optional<std::int64_t> id;
    };
    // The expected id shows how far parsing gets: the lines with a missing or wrong version do
    // hold id 1, yet none is reported, while later mistakes come back with their id of 4 or 9. The
    // line of spaces is not JSON either, so its "longer than" shows that length is checked first.
    const Case cases[] = {
        {"not json", "not a JSON object", std::nullopt},
        {"[1]", "not a JSON object", std::nullopt},
        {std::string(kMaxRequestBytes + 1, ' '), "longer than", std::nullopt},
        {R"({"id":1,"request":"list"})", "no \"lumetrad\" version", std::nullopt},
        {R"({"lumetrad":2,"id":1,"request":"list"})", "protocol version 2", std::nullopt},
        {R"({"lumetrad":1,"request":"list"})", "no id", std::nullopt},
        {R"({"lumetrad":1,"id":1.5,"request":"list"})", "no id", std::nullopt},
        {R"({"lumetrad":1,"id":4,"request":"subscribe"})", "request must be one of", 4},
        {R"({"lumetrad":1,"id":4,"request":"watch","module":{"serial":""}})", "serial", 4},
        {R"({"lumetrad":1,"id":4,"request":"watch","values":"yes"})", "values must be true or false", 4},
        {R"({"lumetrad":1,"id":4,"request":"read","read":"unit"})", "names no module", 4},
        {R"({"lumetrad":1,"id":4,"request":"read","module":{"board":-1,"instance":0},"read":"unit"})",
         "board and instance", 4},
        {R"({"lumetrad":1,"id":4,"request":"read","module":{"serial":""},"read":"unit"})", "serial", 4},
        {R"({"lumetrad":1,"id":4,"request":"read","module":{"serial":"/dev/ttyS0"},"read":"nope"})",
         "one of the module's reads", 4},
        {R"({"lumetrad":1,"id":4,"request":"read","module":{"serial":"/dev/ttyS0"},"read":"unit","fresh":1})",
         "fresh", 4},
        {R"({"lumetrad":1,"id":4,"request":"command","module":{"serial":"/dev/ttyS0"},"command":"format"})",
         "command must be one of", 4},
        {write(R"("unit")"), "carries no values", 9},
        {write(R"("unit","values":)" + bigPriority.dump()), "priority1 does not fit", 9},
        {write(R"("unit","values":)" + missing.dump()), "'priority1' is missing", 9},
        {write(R"("unit","values":)" + extra.dump()), "'bogus' is not one", 9},
        {write(R"("ethernet","values":)" + badAddress.dump()), "ip_address must be four numbers", 9},
        {write(R"("user_desc","values":)" + longName.dump()), "name must be at most 15 bytes", 9},
    };
    for (const Case& c : cases) {
        const ParsedRequest p = ParseRequest(c.line);
        // The cut to 80 characters keeps the overlong line from flooding the test output.
        EXPECT_FALSE(p.request) << c.line.substr(0, 80);
        EXPECT_NE(p.error.find(c.reason), std::string::npos) << c.line.substr(0, 80) << " -> " << p.error;
        EXPECT_EQ(p.id, c.id) << c.line.substr(0, 80);
    }
}

TEST(DaemonProtocol, EveryMessageKindMatchesTheSchemas) {
    test::SchemaSet schemas(LUMETRAD_SCHEMA_DIR);
    const ModuleRecords records = Patterned();
    const ModuleName board{false, 1, 2, ""};
    // Six requests, one for each kind from 0 to 5, and a seventh for the second form of watch.
    std::vector<Request> requests(7);
    for (std::size_t i = 0; i < 6; ++i) {
        requests[i].id = static_cast<std::int64_t>(i);
        // The index doubles as the kind, so the assignments after the loop rely on the enum's
        // order: 2 is read, 3 write, 4 command and 5 watch. Reordering RequestKind would put them
        // on the wrong requests.
        requests[i].kind = static_cast<RequestKind>(i);
        requests[i].module = board;
    }
    requests[2].read = ReadId::Ethernet;
    requests[3].write = WriteId::UserDesc;
    requests[3].records = records;
    requests[4].command = ModuleCommand::AckPortState;
    // A watch of every module, and of one without values.
    requests[6] = requests[5];
    requests[6].watchModule = ModuleName{true, 0, 0, "/dev/ttyS0"};
    requests[6].watchValues = false;
    for (const Request& r : requests) {
        const json doc = json::parse(RequestLine(r));
        // Validate returns a list of complaints. Comparing it with an empty list, rather than
        // asking whether it is empty, prints them when the test fails.
        EXPECT_EQ(schemas.Validate("request.json", doc), std::vector<std::string>{}) << doc.dump();
    }

    Outcome invalid = Outcome::Failed(Transport::Serial, "GetUnitSettings", ChannelStatus::kInvalidValue);
    invalid.field = "priority1";
    // Built member by member: g++ 12 at -O3 takes the nested braces for an uninitialised string.
    ListReply list;
    list.modules.push_back(ModuleEntry{board, "1-2", false, ""});
    ModuleEntry serialEntry;
    serialEntry.name.serial = true;
    serialEntry.name.port = "/dev/ttyS0";
    serialEntry.label = "/dev/ttyS0";
    serialEntry.lost = true;
    serialEntry.downReason = "busy";
    list.modules.push_back(serialEntry);
    // List and watch share one body, read appears both done and failed, and the error reply has no
    // id because its request line could not be read.
    const Reply replies[] = {
        {0, RequestKind::Hello, HelloReply{"alice", false}},
        {1, RequestKind::List, list},
        {5, RequestKind::Watch, list},
        {2, RequestKind::Read, ExchangeReply{Outcome::Done(Transport::Board), ReadId::Ethernet, records}},
        {2, RequestKind::Read, ExchangeReply{invalid, ReadId::Unit, records}},
        {3, RequestKind::Write, ExchangeReply{Outcome::Failed(Transport::Board, "HORIX_PTR_setUserDesc", 14), std::nullopt, {}}},
        {4, RequestKind::Command, ExchangeReply{Outcome::Done(Transport::Serial), std::nullopt, {}}},
        {std::nullopt, RequestKind::Hello, ErrorReply{"the line is not a JSON object"}},
    };
    for (const Reply& r : replies) {
        const json doc = json::parse(ReplyLine(r));
        EXPECT_EQ(schemas.Validate("reply.json", doc), std::vector<std::string>{}) << doc.dump();
    }
    for (const ModuleEvent& e : SampleEvents(records)) {
        const json doc = json::parse(EventLine(e));
        EXPECT_EQ(schemas.Validate("event.json", doc), std::vector<std::string>{}) << doc.dump();
    }
    // The schemas refuse what the parser refuses.
    EXPECT_FALSE(schemas.Validate("request.json", json::parse(R"({"lumetrad":1,"id":1,"request":"subscribe"})")).empty());
    EXPECT_FALSE(schemas.Validate("request.json", json::parse(R"({"lumetrad":1,"id":1,"request":"watch","values":1})")).empty());
    EXPECT_FALSE(schemas.Validate("event.json", json::parse(R"({"lumetrad":1,"id":1,"event":"sync_state","time":"","module":{"board":0,"instance":0},"before":true,"after":false})")).empty());
    // The reply says it answers a write but brings no outcome, which the schema must not accept.
    EXPECT_FALSE(schemas.Validate("reply.json", json::parse(R"({"lumetrad":1,"id":1,"reply":"write"})")).empty());
}

}  // namespace
}  // namespace lumetra::lumetrad
