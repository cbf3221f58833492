// SPDX-License-Identifier: MIT
// lumetractl's contract with scripts, against horix-sim: every command's JSON against its
// schema in both modes (failures and refusals included), refusals that send nothing, the
// password prompt's terminal, and the schema validator itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "json_schema.h"
#include "sim_process.h"
#include "terminal_child.h"

namespace lumetra {
namespace {

// What one run of the program left: its exit status, and the two output streams kept apart because
// the tests judge them separately.
struct Result {
    int status;
    std::string out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- the validator ----------------------------------------------------------------------

class SchemaValidator : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/lumetra-schema-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a test reads it. It is the target of the $ref that crosses files.
        std::ofstream(dir + "/other.json") << R"({"$defs": {"small": {"type": "integer", "minimum": 0, "maximum": 9}}})";
    }
    void TearDown() override {
        // s.json exists only once Check has run; a failed remove is ignored. Both files have to go
        // first, because rmdir takes only an empty directory.
        for (const char* f : {"/other.json", "/s.json"}) std::remove((dir + f).c_str());
        ::rmdir(dir.c_str());
    }
    std::vector<std::string> Check(const std::string& schema, const std::string& doc) {
        std::ofstream(dir + "/s.json") << schema;
        // A new set for each call: SchemaSet keeps files by name, so a shared one would go on
        // using the first s.json after it was rewritten.
        test::SchemaSet set(dir);
        return set.Validate("s.json", nlohmann::json::parse(doc));
    }
    std::string dir;
};

TEST_F(SchemaValidator, FindsEachKindOfMismatchAndPassesWhatFits) {
    // Each property tries other keywords: a a list of types, b enum, c a $ref into another file, d
    // items and minItems, e anyOf with const. A new keyword in the validator wants a property here
    // and a row that breaks it.
    const std::string object = R"({"type": "object", "properties": {"a": {"type": ["integer", "null"]},
        "b": {"enum": ["x", "y"]}, "c": {"$ref": "other.json#/$defs/small"}, "d": {"type": "array", "items": {"type": "boolean"}, "minItems": 1},
        "e": {"anyOf": [{"type": "string"}, {"const": 3}]}}, "required": ["a"], "additionalProperties": false})";
    struct Case {
        const char* doc;
        // Otherwise a part of the first problem reported, with its place where that matters.
        const char* problem;  // "" when valid
    } cases[] = {
        {R"({"a": 1})", ""},
        {R"({"a": null, "b": "y", "c": 9, "d": [true], "e": 3})", ""},
        {R"({"a": "1"})", "/a: \"1\" is not"},
        {R"({"a": 1.5})", "/a: 1.5 is not"},
        {R"({})", "member \"a\" is missing"},
        {R"({"a": 1, "z": 0})", "/z: nothing is allowed"},
        {R"({"a": 1, "b": "w"})", "/b: \"w\" is not one of"},
        {R"({"a": 1, "c": 10})", "/c: 10 is above"},
        {R"({"a": 1, "c": -1})", "/c: -1 is below"},
        {R"({"a": 1, "d": []})", "/d: too few items"},
        {R"({"a": 1, "d": [true, 1]})", "/d/1: 1 is not"},
        {R"({"a": 1, "e": 4})", "/e: 4 matches none of anyOf"},
        {R"([1])", "is not \"object\""},
    };
    // Only problems[0] is compared, so a row that breaks several rules depends on the order in
    // which the validator checks them. The rows here break one rule each, which keeps them free of
    // that order.
    for (const auto& c : cases) {
        const auto problems = Check(object, c.doc);
        if (std::string(c.problem).empty()) {
            EXPECT_TRUE(problems.empty()) << c.doc << ": " << (problems.empty() ? "" : problems[0]);
        } else {
            // An assertion rather than an expectation, because the next line reads problems[0].
            ASSERT_FALSE(problems.empty()) << c.doc;
            EXPECT_TRUE(Has(problems[0], c.problem)) << c.doc << ": " << problems[0];
        }
    }
    // A keyword the validator does not check is a problem, not a silent pass.
    const auto problems = Check(R"({"type": "string", "pattern": "^a"})", R"("b")");
    // The text "b" would not match the pattern either, but exactly one problem is expected, about
    // the keyword: the pattern itself is not evaluated.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Has(problems[0], "keyword 'pattern'")) << problems[0];
    EXPECT_FALSE(Check(R"({"$ref": "#/$defs/none"})", "1").empty()) << "an unresolved $ref fails";
}

// ---- lumetractl against the emulator ------------------------------------------------------

class Contract : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so every test starts its own emulator, and
    // settings changed by one do not reach the next. Within a test they stay from command to
    // command.
    void SetUp() override {
        sim.SetMacPassword("s3cret");
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "--phase-ms", "20", "-v"}));
    }

    // Takes its lists by value, because it puts the program's path before the arguments and adds
    // the device directory to the environment. That variable points the program at this test's
    // emulator.
    Result Run(std::vector<std::string> args, const std::string& input = {}, std::vector<std::string> env = {}) {
        args.insert(args.begin(), LUMETRACTL_PATH);
        env.push_back("HORIX_DEVICE_DIR=" + sim.Dir());
        Result r;
        r.status = test::RunProgram(args, &r.out, &r.err, input, env);
        return r;
    }
    // The same command in board mode or in serial mode.
    Result In(bool serial, std::vector<std::string> args, const std::string& input = {},
              std::vector<std::string> env = {}) {
        // The connection options go before the caller's words, so "show unit" becomes "--board 0
        // show unit" or "--serial PATH show unit". Global options given by the caller, such as
        // --settle-ms, then still stand before the subcommand.
        if (serial)
            args.insert(args.begin(), {"--serial", sim.SerialPath()});
        else
            args.insert(args.begin(), {"--board", "0"});
        return Run(args, input, env);
    }
    // Writes an image of 2500 bytes whatever length its head announces; a larger announced makes a
    // file that is too short for its own head. version is four characters and needs no terminator.
    void WriteImage(const std::string& path, const char version[4], int kind, std::size_t announced) {
        std::string bytes(2500, '\x5a');
        // The announced length takes the last two bytes of the head, high byte first: 2500 is
        // 0x09C4 and gives 0x09, 0xC4; 4000 is 0x0FA0 and gives 0x0F, 0xA0. Two bytes hold at most
        // 65535.
        const char head[12] = {version[0], version[1], version[2], version[3], 0, 0, 0, static_cast<char>(kind),
                               0, 0, static_cast<char>(announced >> 8), static_cast<char>(announced & 0xFF)};
        // The length is given explicitly because the head contains zero bytes, at which a plain C
        // string would end. Replacing 12 bytes by 12 keeps the file's size.
        bytes.replace(0, 12, head, 12);
        std::ofstream(path, std::ios::binary) << bytes;
    }

    test::SimProcess sim;
    // Lives as long as the test, so a schema file is read once and then reused for all rows that
    // name it.
    test::SchemaSet schemas{LUMETRA_SCHEMA_DIR};
};

std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + " ";
    return s;
}

// Runs a table of commands, each in the modes it names, and judges four things: the exit status,
// that the output is JSON, that it fits the named schema, and that a failure also explains itself
// on standard error. A new command or outcome needs a row here.
TEST_F(Contract, EveryCommandPrintsJsonItsSchemaDescribes) {
    const std::string fpga = sim.Dir() + "/rt_fpga.bin", fw = sim.Dir() + "/rt_fw.bin", shortFpga = sim.Dir() + "/short.bin";
    WriteImage(fpga, "1.3B", 1, 2500);
    WriteImage(fw, "2.20", 0, 2500);
    // Announces 4000 bytes but holds 2500; the update row that uses it expects exit 1 and still a
    // document that fits the update's schema.
    WriteImage(shortFpga, "1.50", 1, 4000);
    const std::string csv = sim.Dir() + "/trend.csv";
    {
        // The block closes the stream, and so writes the file out, before any command reads it.
        std::ofstream out(csv);
        out << "time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state\n";
        // Twenty samples one second apart. The offset runs through -4, 1 and 6 and starts again,
        // the delay climbs from 900 to 919, and seconds below 10 get a leading zero to keep the
        // time stamp well formed.
        for (int i = 0; i < 20; ++i)
            out << "2024-05-01T12:00:" << (i < 10 ? "0" : "") << i << ".000000000Z," << (i % 3) * 5 - 4 << "," << 900 + i
                << ",1,8\n";
    }
    // Settings files: one that changes a setting, one with another module's unit key, one that is
    // no settings file, one that is not there.
    const std::string changes = sim.Dir() + "/changes.toml", foreign = sim.Dir() + "/foreign.toml",
                      broken = sim.Dir() + "/broken.toml", missing = sim.Dir() + "/missing.toml",
                      saved = sim.Dir() + "/saved.toml";
    // Shared by the diff and apply rows. It is also given to analyze, as a file that exists but is
    // not a recording.
    std::ofstream(changes) << "version = 1\n[unit]\npriority2 = 77\n";
    // The apply rows expect exit 2 for this file, with or without --dry-run; once --unit-keys is
    // added to the dry run they expect 1, the plain "differs".
    std::ofstream(foreign) << "version = 1\nmodule_identity = \"00:1b:2c:ff:fe:3d:4e:51\"\n[unit]\npriority1 = 33\n"
                              "[module_info]\nname = \"other\"\n";
    // The section header lacks its closing bracket, so the file is not valid TOML.
    std::ofstream(broken) << "version = 1\n[unit\npriority2 = 77\n";
    // A prefix only: the record rows add 1.csv, 2.csv and 3.csv, so that none of them meets a file
    // left by another. Recording into trend.csv, which exists, is the row that expects a refusal.
    const std::string recording = sim.Dir() + "/rec-", missingCsv = sim.Dir() + "/missing.csv";
    // Bits, so that Both is Board and Serial together and the loop can test one mode with &.
    enum Modes { Board = 1, Serial = 2, Both = 3 };
    struct Case {
        int modes;
        std::vector<std::string> args;
        std::vector<std::string> fault;  // horix-sim ctl words; empty: none
        // The expected exit status: in this table 0 is done, 1 a failure or a difference found,
        // and 2 mostly a refusal, though config diff also gives 2 when its reads fail.
        int status;
        const char* schema;
        bool lines = false;  // one object a line
        bool virtualTime = false;
    } cases[] = {
        {Both, {"ports"}, {}, 0, "ports.json"},
        {Both, {"show"}, {}, 0, "show.json"},
        {Both, {"show", "unit", "tod", "unit"}, {}, 0, "show.json"},
        {Board, {"show", "tod"}, {"fault", "error=100"}, 1, "show.json"},
        {Serial, {"show", "unit"}, {"fault", "silent=on"}, 1, "show.json", false, true},
        {Both, {"watch", "unit", "port_state", "--count", "2", "--interval", "0.1"}, {}, 0, "watch.json", true},
        {Board, {"watch", "unit", "--count", "2"}, {"fault", "error=100"}, 1, "watch.json", true, true},
        {Both, {"--settle-ms", "0", "set", "unit", "priority2=121"}, {}, 0, "set.json"},
        {Board, {"--settle-ms", "0", "set", "unit", "priority2=121"}, {"fault", "error=100"}, 1, "set.json"},
        {Both, {"reset", "hot"}, {}, 0, "module_command.json"},
        {Both, {"reinit"}, {}, 0, "module_command.json"},
        {Both, {"--settle-ms", "0", "save"}, {}, 0, "module_command.json"},
        {Board, {"reinit"}, {"fault", "error=100"}, 1, "module_command.json"},
        {Serial, {"ack"}, {}, 0, "module_command.json"},
        {Both, {"board", "status"}, {}, 0, "board_status.json"},
        {Board, {"board", "status"}, {"fault", "error=100"}, 1, "board_status.json"},
        {Serial, {"board", "status"}, {"fault", "silent=on"}, 1, "board_status_no_report.json", false, true},
        {Board, {"board", "events"}, {}, 0, "board_events.json"},
        {Board, {"board", "events"}, {"fault", "error=100"}, 1, "board_events.json"},
        {Board, {"board", "events", "--follow", "--count", "2"}, {}, 0, "board_events_line.json", true, true},
        {Board, {"board", "events", "--follow", "--count", "2"}, {"fault", "error=100"}, 0, "board_events_line.json", true, true},
        {Board, {"board", "refs"}, {}, 0, "board_refs.json"},
        {Board, {"board", "refs"}, {"fault", "error=100"}, 1, "board_refs.json"},
        {Board, {"board", "refs", "add", "PTP2", "GPS", "5"}, {}, 0, "board_refs_change.json"},
        {Board, {"board", "refs", "add", "PTP2", "GPS", "5"}, {"fault", "error=100"}, 1, "board_refs_change.json"},
        {Board, {"board", "refs", "remove", "14"}, {}, 0, "board_refs_change.json"},
        {Board, {"board", "update", "--timeout", "86400", fpga, fw}, {}, 0, "board_update.json", false, true},
        {Board, {"board", "update", "--timeout", "86400", shortFpga, fw}, {}, 1, "board_update.json", false, true},
        {Board, {"board", "reset"}, {}, 0, "board_reset.json", false, true},
        {Board, {"board", "reset"}, {"fault", "error=100"}, 1, "board_reset.json", false, true},
        {Both, {"analyze", csv}, {}, 0, "analyze.json"},
        {Both, {"analyze", missingCsv}, {}, 2, "refused.json"},
        {Both, {"analyze", changes}, {}, 2, "refused.json"},
        // config in every outcome: done, differs, refused file, foreign unit keys, failed reads.
        {Both, {"config", "save"}, {}, 0, "config_save.json"},
        {Both, {"config", "save", saved}, {}, 0, "config_save.json"},
        {Both, {"config", "save", "--site"}, {}, 0, "config_save.json"},
        {Both, {"config", "save", sim.Dir()}, {}, 1, "config_save.json"},
        {Board, {"config", "save"}, {"fault", "error=100"}, 1, "config_save.json"},
        {Both, {"config", "diff", changes}, {}, 1, "config_diff.json"},
        {Both, {"config", "diff", foreign}, {}, 1, "config_diff.json"},
        {Both, {"config", "diff", missing}, {}, 2, "refused.json"},
        {Both, {"config", "diff", broken}, {}, 2, "refused.json"},
        {Board, {"config", "diff", changes}, {"fault", "error=100"}, 2, "config_diff.json"},
        {Both, {"config", "apply", changes, "--dry-run"}, {}, 1, "config_apply.json"},
        {Both, {"--settle-ms", "0", "config", "apply", changes}, {}, 0, "config_apply.json"},
        {Both, {"config", "apply", changes}, {}, 0, "config_apply.json"},
        {Both, {"config", "apply", foreign}, {}, 2, "config_apply.json"},
        {Both, {"config", "apply", foreign, "--dry-run"}, {}, 2, "config_apply.json"},
        {Both, {"config", "apply", foreign, "--dry-run", "--unit-keys"}, {}, 1, "config_apply.json"},
        {Both, {"config", "apply", broken}, {}, 2, "refused.json"},
        {Board, {"config", "apply", changes}, {"fault", "error=100"}, 1, "config_apply.json"},
        {Board, {"config", "save"}, {"fault", "fail=100"}, 1, "open_failed.json"},
        {Board, {"config", "diff", changes}, {"fault", "fail=100"}, 2, "open_failed.json"},
        // record: a recording made, a file refused, standard output with JSON, no sample.
        {Serial, {"record", "--csv", recording + "1.csv", "--duration", "3"}, {}, 0, "record.json", false, true},
        {Serial, {"record", "--csv", csv, "--duration", "3"}, {}, 2, "refused.json", false, true},
        {Serial, {"record", "--csv", "-", "--duration", "3"}, {}, 2, "refused.json", false, true},
        {Serial, {"record", "--csv", recording + "2.csv", "--duration", "1"}, {"fault", "silent=on"}, 1, "record.json", false, true},
        {Board, {"record", "--csv", recording + "3.csv", "--duration", "1"}, {}, 2, "refused.json"},
        // Refusals: the operation the connection cannot do, and a value out of range.
        {Serial, {"board", "refs"}, {}, 2, "refused.json"},
        {Serial, {"board", "events"}, {}, 2, "refused.json"},
        {Board, {"ack"}, {}, 2, "refused.json"},
        {Both, {"set", "unit", "priority1=300"}, {}, 2, "refused.json"},
        {Both, {"watch", "--interval", "0.05"}, {}, 2, "refused.json"},
        {Both, {"show", "nosuchgroup"}, {}, 2, "refused.json"},
        // The connection cannot be opened.
        {Board, {"show"}, {"fault", "fail=100"}, 1, "open_failed.json"},
    };
    // The rows run in order against one emulator, and a row starts from what the earlier ones left
    // there. The diff of changes.toml expects a difference and therefore stands before the rows
    // that apply the file; mind this when moving or inserting rows.
    for (const auto& c : cases) {
        for (bool serial : {false, true}) {
            if ((c.modes & (serial ? Serial : Board)) == 0) continue;
            const std::string name = (serial ? "serial: " : "board: ") + Joined(c.args);
            // The fault is set afresh for each mode, because it is cleared after each run.
            if (!c.fault.empty()) {
                bool ok = false;
                sim.Ctl(c.fault, &ok);
                // Without the fault in place the expected status would mean nothing, so the test
                // stops here instead of reporting a misleading mismatch.
                ASSERT_TRUE(ok) << name;
            }
            // The number of words decides the place: "ports" has one and gets the flag in front,
            // "board status" has two and gets it at the end. Adding a word to a row therefore also
            // moves its flag.
            std::vector<std::string> args = c.args;
            // --json after the subcommand as often as before it.
            if (c.args.size() % 2 == 0)
                args.push_back("--json");
            else
                args.insert(args.begin(), "--json");
            // Virtual time passes the fixed waits at once; serial replies need real time.
            Result r = In(serial, args, "", c.virtualTime ? std::vector<std::string>{"LUMETRA_CLOCK=virtual"} : std::vector<std::string>{});
            // Cleared before the results are judged, so the next run starts without a fault.
            if (!c.fault.empty()) sim.Ctl({"clear"});
            EXPECT_EQ(r.status, c.status) << name << "\n" << r.out << r.err;
            std::vector<std::string> docs;
            // With lines set, each line has to be a JSON document by itself. Otherwise the whole
            // output is taken as one, and a second document or stray text in it fails the test.
            if (c.lines) {
                std::istringstream in(r.out);
                for (std::string line; std::getline(in, line);) docs.push_back(line);
            } else {
                docs.push_back(r.out);
            }
            // Can fail only for line output: in the other case the output is stored even when
            // empty, and the JSON check below then rejects it.
            ASSERT_FALSE(docs.empty()) << name << ": no output\n" << r.err;
            for (const std::string& text : docs) {
                // accept tests the text without throwing. The assertion keeps malformed output
                // from reaching parse, which would throw.
                ASSERT_TRUE(nlohmann::json::accept(text)) << name << ": not one JSON document\n" << text;
                const auto problems = schemas.Validate(c.schema, nlohmann::json::parse(text));
                // gtest evaluates the streamed message only when the expectation fails, so front()
                // is not called on an empty list.
                EXPECT_TRUE(problems.empty()) << name << " against " << c.schema << ": " << problems.front() << "\n" << text;
            }
            // Exit 1 of a comparison says that the module and the file differ: no failure.
            const bool differs = c.status == 1 && std::any_of(c.args.begin(), c.args.end(), [](const std::string& a) {
                                     return a == "diff" || a == "--dry-run";
                                 });
            // A dry run that exits 2 is still held to this rule, since a difference counts as such
            // only with exit 1.
            if (c.status != 0 && !differs) {
                EXPECT_FALSE(r.err.empty()) << name << ": a failure says why on standard error";
            }
        }
    }
}

// Looks at the values in the documents, where the table above checks only their shape: what was
// saved, why a file was refused, and how many samples were recorded.
TEST_F(Contract, ConfigAndRecordDocumentsSayWhatHappened) {
    const std::string foreign = sim.Dir() + "/foreign.toml", saved = sim.Dir() + "/saved.toml";
    std::ofstream(foreign) << "version = 1\nmodule_identity = \"00:1b:2c:ff:fe:3d:4e:51\"\n[unit]\npriority1 = 33\n"
                              "[module_info]\nname = \"other\"\n";
    for (bool serial : {false, true}) {
        // save: the settings as JSON, typed, and the file written as without --json.
        Result r = In(serial, {"--json", "config", "save", saved});
        // Stops before the parse below, which would throw on the empty output of a failed run.
        ASSERT_EQ(r.status, 0) << r.err;
        auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["done"], true);
        EXPECT_EQ(doc["file"], saved);
        // Typed means a JSON number here, not its digits in a string.
        EXPECT_TRUE(doc["settings"]["unit"]["priority1"].is_number_integer()) << doc;
        const std::string ip = doc["settings"]["ethernet"]["ip_address"];
        EXPECT_EQ(ip.find(".0"), std::string::npos) << "no leading zeros: " << ip;
        std::ifstream in(saved);
        // The extra parentheses around the first iterator keep the line from being read as the
        // declaration of a function.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(Has(text, "[unit]\n")) << text;
        // apply refuses foreign unit keys, and says which in the same document.
        r = In(serial, {"--json", "config", "apply", foreign});
        EXPECT_EQ(r.status, 2);
        doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["done"], false);
        // The subject is the path exactly as it was given on the command line.
        EXPECT_EQ(doc["refused"]["subject"], foreign);
        EXPECT_TRUE(Has(doc["refused"]["rule"], "module_info.name")) << doc;
        bool nameForeign = false;
        // One entry has to carry both the key and the foreign mark. Other differences, such as
        // priority1, may stand in the list as well.
        for (const auto& d : doc["differences"]) nameForeign = nameForeign || (d["key"] == "module_info.name" && d["foreign"] == true);
        EXPECT_TRUE(nameForeign) << doc;
        // The refusal covers the whole file: priority1 is no foreign key, yet it is not written
        // either.
        EXPECT_TRUE(doc["written"].empty());
    }
    // record: the samples this run took, first and last.
    const std::string csv = sim.Dir() + "/doc.csv";
    // Three seconds are to give three samples, and the virtual clock saves the test the wait. Only
    // the serial mode is used, as record refuses a board connection.
    Result r = In(true, {"--json", "record", "--csv", csv, "--duration", "3"}, "", {"LUMETRA_CLOCK=virtual"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["done"], true);
    EXPECT_EQ(doc["samples"], 3);
    EXPECT_TRUE(doc["first"].is_string() && doc["last"].is_string()) << doc;
    EXPECT_EQ(doc["failure"], nullptr);
    // A silent module: no sample, the file not kept, the read that failed named.
    sim.Ctl({"fault", "silent=on"});
    // Another file name, because the recording made above still exists.
    r = In(true, {"--json", "record", "--csv", csv + ".2", "--duration", "1"}, "", {"LUMETRA_CLOCK=virtual"});
    // Cleared at once, so that a failed check below cannot leave the fault set for commands added
    // later.
    sim.Ctl({"clear"});
    EXPECT_EQ(r.status, 1);
    doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["samples"], 0);
    EXPECT_TRUE(Has(doc["failure"], "no sample recorded")) << doc;
    ASSERT_TRUE(doc.contains("errors")) << doc;
    // access gives 0 when the path exists, so anything else here means that no file was left
    // behind.
    EXPECT_NE(::access((csv + ".2").c_str(), F_OK), 0);
}

TEST_F(Contract, AddressesGoWithoutLeadingZeros) {
    for (bool serial : {false, true}) {
        Result r = In(serial, {"--settle-ms", "0", "set", "ethernet", "ip_address=010.000.000.009"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole output is compared, so any further line would fail as well.
        EXPECT_EQ(r.out, "ethernet.ip_address = 10.0.0.9\n");
        r = In(serial, {"show", "ethernet"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, " 10.0.0.9\n")) << r.out;
        EXPECT_FALSE(std::regex_search(r.out, std::regex("(\\.0[0-9])|( 0[0-9]{1,2}\\.)"))) << r.out;
        const auto doc = nlohmann::json::parse(In(serial, {"--json", "show", "ethernet"}).out);
        EXPECT_EQ(doc["ethernet"]["ip_address"], "10.0.0.9");
    }
}

// Checks chosen values and their types, then the same command under a fault, then an event whose
// text can be rebuilt from its fields.
TEST_F(Contract, ValuesAreTypedAndFailuresNamed) {
    auto doc = nlohmann::json::parse(In(false, {"--json", "board", "status"}).out);
    EXPECT_EQ(doc["synchronized"], true);
    EXPECT_TRUE(doc["millisecond"].is_number_integer()) << doc;
    EXPECT_EQ(doc["time_scale"], "UTC");
    // Over the serial line what only the board can tell is null, and that is no failure.
    Result r = In(true, {"--json", "board", "status"});
    EXPECT_EQ(r.status, 0) << r.err;
    doc = nlohmann::json::parse(r.out);
    EXPECT_TRUE(doc["synchronized"].is_null());
    // A value the connection cannot supply must stay apart from one whose read failed: both are
    // null, but only the failure brings an errors member.
    EXPECT_FALSE(doc.contains("errors"));
    EXPECT_TRUE(doc["year"].is_number_integer()) << doc;

    sim.Ctl({"fault", "error=100", "error-class=3"});
    doc = nlohmann::json::parse(In(false, {"--json", "board", "status"}).out);
    // The events read further down need a board that answers.
    sim.Ctl({"clear"});
    EXPECT_TRUE(doc["synchronized"].is_null());
    ASSERT_TRUE(doc.contains("errors")) << doc;
    // The failure is named by the library call that met it, with that call's status beside it, so
    // that a script need not take the message apart.
    EXPECT_EQ(doc["errors"][0]["call"], "HORIX_CS_getTimeBcd");
    EXPECT_EQ(doc["errors"][0]["status"], 10003);

    // An event carries the board's own time of it, the same that its line shows.
    sim.Ctl({"ref", "PTP", "PTP"});
    doc = nlohmann::json::parse(In(false, {"--json", "board", "events"}).out);
    bool seen = false;
    for (const auto& e : doc["events"]) {
        // Other kinds of event may be in the list; they have no reference to compare and are
        // skipped.
        if (e["event"] != "time_reference") continue;
        seen = true;
        EXPECT_EQ(e["reference"], "PTP");
        const auto& t = e["board_time"];
        char when[32];
        // Rebuilds the time from the numeric fields with fixed widths: year 2024, day 122, 9:05:07
        // gives "2024/122 09:05:07". Equality with the line then shows that both tell the same
        // time.
        std::snprintf(when, sizeof when, "%04d/%03d %02d:%02d:%02d", t["year"].get<int>(), t["day_of_year"].get<int>(),
                      t["hour"].get<int>(), t["minute"].get<int>(), t["second"].get<int>());
        EXPECT_EQ(e["line"], std::string(when) + " : Time reference changed -> PTP");
    }
    // Without this a list holding no such event would pass, because the loop would have checked
    // nothing.
    EXPECT_TRUE(seen) << doc;
    // The text line is the viewer's, unchanged.
    r = In(false, {"board", "events"});
    EXPECT_TRUE(Has(r.out, " : Time reference changed -> PTP\n")) << r.out;
}

// The part of the emulator's log written while `run` ran.
template <typename F>
std::string LogDuring(const test::SimProcess& sim, F run) {
    // Remembers how long the log is and later cuts off that much, so what earlier commands left in
    // it does not count. This needs a log that only grows.
    const std::size_t before = sim.Errors().size();
    run();
    // The control line below is logged after anything the command sent: a marker to wait for.
    sim.Ctl({"faults"});
    return sim.Errors().substr(before);
}

// Each row is a command that has to be turned down before anything leaves the program: exit 2, one
// line on standard error with the given words, and no trace in the emulator's log.
TEST_F(Contract, RefusalsExitTwoWithOneLineAndSendNothing) {
    struct Case {
        int modes;  // 1 board, 2 serial, 3 both
        // Odd bytes are given as hex escapes. Where a hex digit follows, the literal is split, as
        // in "\x9b" "b", because the escape would otherwise take in the b as well.
        std::vector<std::string> args;
        const char* says;
        // Goes to standard input, where the rows that set a MAC address have their password read
        // from. Left empty it is an empty password, which is itself one of the refusals.
        std::string input = {};
    } cases[] = {
        {2, {"set", "tod", "tod_timescale=LOCAL"}, "tod_timescale cannot be LOCAL"},
        {2, {"set", "tod", "tod_timescale=0x03"}, "tod_timescale cannot be LOCAL"},
        {1, {"board", "refs", "add", "", "GPS", "1"}, "time reference name must not be empty"},
        {1, {"board", "refs", "add", "GPS", "G\xC3\xBC", "1"}, "PPS reference name must be at most 4 printable ASCII"},
        {1, {"board", "refs", "add", "GPSXX", "GPS", "1"}, "time reference name must be"},
        {1, {"board", "refs", "add", "GPS", "GPS", "-1"}, "priority must be a whole number 0..4294967295"},
        {1, {"board", "refs", "add", "GPS", "GPS", "4294967296"}, "priority must be a whole number 0..4294967295"},
        {1, {"board", "refs", "remove", "15"}, "INDEX must be 0..14"},
        {3, {"set", "module_info", "name=\x1b[31mRED"}, "name must hold no control characters"},
        {3, {"set", "module_info", "location=\xff\xfe"}, "location must be valid UTF-8"},
        {3, {"set", "module_info", "location=a\xc2\x9b" "b"}, "location must hold no control characters"},
        {2, {"set", "module_info", "name=a;b"}, "name must hold no ',' or ';' over this connection"},
        {3, {"set", "unit", "priority1=3", "priority1=4"}, "priority1 is given more than once"},
        {3, {"set", "unit", "priority1=300"}, "priority1 must be 0..255"},
        {3, {"set", "ethernet", "mac_address=02:00:00:00:00:09"}, "the MAC password must not be empty", ""},
        {3, {"set", "ethernet", "mac_address=02:00:00:00:00:09"}, "the MAC password must be at most 11", "far-too-long-password\n"},
        {2, {"set", "ethernet", "mac_address=02:00:00:00:00:09"}, "the MAC password must hold no ','", "a,b\n"},
        {3, {"--settle-ms", "-1", "show"}, "--settle-ms must be 0..600000"},
        {3, {"--instance", "300", "show"}, "--instance must be 0..255"},
        {3, {"watch", "--interval", "0"}, "--interval must be 0.1..86400 seconds"},
        {3, {"watch", "--interval", "0.001"}, "--interval must be 0.1..86400 seconds"},
        {3, {"watch", "--interval", "nan"}, "--interval must be 0.1..86400 seconds"},
        {1, {"board", "update", "--timeout", "0", "/dev/null", "/dev/null"}, "--timeout must be 1..86400 seconds"},
        {1, {"ack"}, "ack needs a serial connection"},
        {1, {"record", "--csv", "/dev/null", "--duration", "5"}, "record needs a serial connection"},
        {2, {"board", "refs"}, "board refs needs a board connection"},
        {2, {"board", "events"}, "board events needs a board connection"},
        {2, {"board", "reset"}, "board reset needs a board connection"},
    };
    for (const auto& c : cases) {
        for (bool serial : {false, true}) {
            if ((c.modes & (serial ? 2 : 1)) == 0) continue;
            const std::string name = (serial ? "serial: " : "board: ") + Joined(c.args);
            Result r;
            // The lambda stores the result in r by reference; LogDuring hands back only the log,
            // so both come from one run.
            const std::string log = LogDuring(sim, [&] { r = In(serial, c.args, c.input); });
            EXPECT_EQ(r.status, 2) << name << "\n" << r.err;
            EXPECT_TRUE(Has(r.err, c.says)) << name << "\n" << r.err;
            // Counts line ends, so a second message or a usage text after the first line fails
            // even when the expected words are there.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << "\n" << r.err;
            // These prefixes have to follow the wording of the emulator's log: the check passes
            // when the text is absent, so a changed prefix would no longer be noticed here.
            EXPECT_FALSE(Has(log, "board 0:")) << name << ": the board was reached\n" << log;
            EXPECT_FALSE(Has(log, "serial: <")) << name << ": a line was sent\n" << log;
        }
    }
    // Usage comes before opening: a board that is not there does not turn a refusal into a failure.
    Result r = Run({"--board", "7", "set", "unit", "priority1=300"});
    EXPECT_EQ(r.status, 2) << r.err;
    r = Run({"--board", "-1", "show"});
    EXPECT_EQ(r.status, 2);
    // Compared whole, so this also fixes the program name in front, the "nothing sent" at the end
    // and the single line.
    EXPECT_EQ(r.err, "lumetractl: --board must be 0..9999; nothing sent\n");
    // The same texts are taken in both modes, and what is sent arrives.
    for (bool serial : {false, true}) {
        // The name holds a two-byte UTF-8 letter. Module names take it, while the reference names
        // in the table above are held to printable ASCII.
        r = In(serial, {"--settle-ms", "0", "set", "module_info", "name=Z\xC3\xBCrich", "location=Rack 3"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// unit is asked for twice with tod between: it has to appear once, at its first place, not at its
// last.
TEST_F(Contract, PlainOutputShowsAGroupOnce) {
    for (bool serial : {false, true}) {
        Result r = In(serial, {"show", "unit", "tod", "unit"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::size_t count = 0;
        // Searches on from one character after the last match until find gives npos, which counts
        // every heading.
        for (auto at = r.out.find("Unit Information"); at != std::string::npos; at = r.out.find("Unit Information", at + 1)) ++count;
        EXPECT_EQ(count, 1u) << r.out;
        EXPECT_LT(r.out.find("Unit Information"), r.out.find("TOD")) << "the order asked is kept";
    }
}

// Runs lumetractl on a pseudo-terminal until its password prompt, then sends `sig`; returns
// whether echo was off at the prompt and on again after the program ended, and how it ended.
struct PromptRun {
    // Both start as false, so a run that breaks off early, with no terminal or no child, cannot
    // look like a success.
    bool echoOffAtPrompt = false, echoOnAfter = false;
    // The raw value from waitpid, to be read with WIFSIGNALED and WTERMSIG; it is not an exit
    // code.
    int waitStatus = 0;
    // Everything the program printed up to the prompt, used for the check and in failure messages.
    std::string seen;
};
// The test keeps its own descriptor of the slave side open throughout. Through it the echo setting
// can be read while the child runs and still after it has ended.
PromptRun InterruptPrompt(const std::string& dir, int sig) {
    PromptRun run;
    int master = -1, slave = -1;
    termios start{};
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    tcgetattr(slave, &start);
    // Echo is switched on explicitly, so that finding it on at the end means the program restored
    // it and does not depend on how the system sets up a new terminal.
    start.c_lflag |= ECHO;
    tcsetattr(slave, TCSANOW, &start);
    const pid_t pid =
        test::StartOnTerminal(master, slave, dir, {"--board", "0", "set", "ethernet", "mac_address=02:00:00:00:00:09"});
    if (pid < 0) return run;
    // Read until the prompt shows (bounded: a program that never prompts fails the test).
    for (int rounds = 0; rounds < 100 && !Has(run.seen, "MAC password: "); ++rounds) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(master, buf, sizeof buf);
        // A failed or empty read is not treated as the end; the rounds simply run out, and the
        // caller sees that the prompt is missing.
        if (n > 0) run.seen.append(buf, static_cast<std::size_t>(n));
    }
    // The prompt is printed before echo goes off: wait for the terminal to say so.
    termios now{};
    for (int rounds = 0; rounds < 100; ++rounds) {
        tcgetattr(slave, &now);
        if ((now.c_lflag & ECHO) == 0) break;
        // Serves as a pause of up to 10 ms, which makes about one second in all. It returns sooner
        // when output is waiting, and that output is not read here.
        pollfd p{master, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    // Judged after the loop, which ends either because echo went off or because the rounds ran
    // out. Sending the signal before echo is off would prove nothing about restoring it.
    run.echoOffAtPrompt = (now.c_lflag & ECHO) == 0;
    ::kill(pid, sig);
    ::waitpid(pid, &run.waitStatus, 0);
    // Read after waitpid, when the child can no longer change the terminal: what stands now is
    // what it left behind.
    tcgetattr(slave, &now);
    run.echoOnAfter = (now.c_lflag & ECHO) != 0;
    ::close(master);
    ::close(slave);
    return run;
}

TEST_F(Contract, PasswordPromptGivesTheTerminalBackOnSignals) {
    // Each signal gets a new terminal and a new program, so the state left by one cannot hide a
    // fault with the next.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const PromptRun run = InterruptPrompt(sim.Dir(), sig);
        // Without the prompt the signal may have hit the program anywhere, and the checks below
        // would say nothing about the prompt.
        ASSERT_TRUE(Has(run.seen, "MAC password: ")) << run.seen;
        EXPECT_TRUE(run.echoOffAtPrompt) << "the prompt does not echo";
        EXPECT_TRUE(run.echoOnAfter) << "signal " << sig << " left echo off";
        // The program has to die of the signal itself, not exit with a code of its own, so that
        // its caller sees the interruption. A handler that restores the terminal must therefore
        // let the signal take its default effect afterwards.
        EXPECT_TRUE(WIFSIGNALED(run.waitStatus) && WTERMSIG(run.waitStatus) == sig) << "the signal still ends it; status " << run.waitStatus << "\n" << run.seen;
    }
}

}  // namespace
}  // namespace lumetra
