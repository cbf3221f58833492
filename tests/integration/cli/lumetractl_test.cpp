// SPDX-License-Identifier: MIT
// lumetractl end to end against horix-sim.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "sim_process.h"

namespace lumetra {
namespace {

// The two streams are kept apart, so that a test can parse `out` as JSON while whatever the
// program complains about is checked in `err`. Through these tests a status of 0 is success, 1 is
// an operation that failed and 2 is a command line that was refused.
struct Result {
    int status;
    std::string out, err;
};

// GoogleTest builds a new fixture for each TEST_F, so each test has its own emulator and settings
// changed in one do not reach the next. Within one test the state does carry over from one run of
// the program to the following one.
class Lumetractl : public ::testing::Test {
protected:
    // The MAC password must be in place before Start. It is what SetWrites of `mac_address` are
    // measured against in KeysTheModuleRefusesAreNamed. A failed ASSERT here keeps the test body
    // from running without an emulator.
    void SetUp() override {
        sim.SetMacPassword("s3cret");
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "--phase-ms", "20"}));
    }

    // `args` and `env` are taken by value because both are added to: the program's path goes in
    // front, and the directory holding the emulator's endpoints goes last. With that directory,
    // `--board 0` means <dir>/horixpci0. `input` becomes the program's standard input, which is
    // how the tests give a MAC password.
    Result Run(std::vector<std::string> args, const std::string& input = {},
               std::vector<std::string> env = {}) {
        args.insert(args.begin(), LUMETRACTL_PATH);
        env.push_back("HORIX_DEVICE_DIR=" + sim.Dir());
        Result r;
        r.status = test::RunProgram(args, &r.out, &r.err, input, env);
        return r;
    }
    // Puts the emulator's serial port in front of the arguments and leaves the rest to Run.
    // Callers must therefore give no `--board`, since the two together are a usage error.
    Result Serial(std::vector<std::string> args, const std::string& input = {},
                  std::vector<std::string> env = {}) {
        args.insert(args.begin(), {"--serial", sim.SerialPath()});
        return Run(args, input, env);
    }

    test::SimProcess sim;
};

// An empty `part` is found in any text, so a table row whose expected text is "" checks no output.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(Lumetractl, ShowsEveryGroupOverBothTransports) {
    // Both transports must print the same labels, so one list of parts serves for both.
    for (bool serial : {false, true}) {
        Result r = serial ? Serial({"show"}) : Run({"--board", "0", "show"});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* part : {"GrandMaster Properties Information", "Offset Scaled Log Variance :",
                                 "Current NetMask : ---.---.---.---", "MAC Address :", "Reset Cause :",
                                 "Log Peer Delay Request Interval :", "TOD TimeScale :", "State : Slave",
                                 "Mean Path Delay :"})
            EXPECT_TRUE(Has(r.out, part)) << part << "\n" << r.out;
    }
    // The board has no clock properties read: shown as ERR, not counted as a failure.
    EXPECT_TRUE(Has(Run({"--board", "0", "show", "clock_properties"}).out, "Steps Removed : ERR"));
}

// The same call is made with `--json` in either place and held to the same values, so the option's
// position must not change the document.
TEST_F(Lumetractl, JsonGivesValuesForScripts) {
    // --json before or after the subcommand.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--board", "0", "--json", "show", "ethernet", "port_state", "port_settings", "unit"},
             {"--board", "0", "show", "ethernet", "port_state", "port_settings", "unit", "--json"}}) {
        Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        auto doc = nlohmann::json::parse(r.out);
        // Exactly the four groups asked for: an "errors" member, as a failed read adds, would make
        // it five.
        EXPECT_EQ(doc.size(), 4u) << r.out;
        EXPECT_EQ(doc["ethernet"]["ip_address"], "192.168.1.10");
        EXPECT_EQ(doc["ethernet"]["dhcp_enabled"], false);
        EXPECT_FALSE(doc["ethernet"].contains("current_gateway")) << "a fixed text is no value";
        EXPECT_EQ(doc["port_state"]["state"], "Slave");
        // A setting with named values comes as a pair: the name under its own key and the number
        // under the key with `_code` added, here "Slave" and 8, and below "E2E" and 1.
        EXPECT_EQ(doc["port_state"]["state_code"], 8);
        EXPECT_EQ(doc["port_settings"]["log_sync_interval"], -3);
        EXPECT_EQ(doc["port_settings"]["delay_mechanism"], "E2E");
        EXPECT_EQ(doc["port_settings"]["delay_mechanism_code"], 1);
        EXPECT_EQ(doc["unit"]["slave_only"], true);
        EXPECT_EQ(doc["unit"]["priority1"], 100);
    }
}

TEST_F(Lumetractl, JsonOfAFailedReadIsNullWithTheCallNamed) {
    // This fault lets the board open and makes the read fail, so there is still a document to
    // print, with nulls where the values would be.
    sim.Ctl({"fault", "error=100"});
    Result r = Run({"--board", "0", "--json", "show", "tod"});
    EXPECT_EQ(r.status, 1);
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_TRUE(doc["tod"]["tod_enable"].is_null()) << r.out;
    EXPECT_TRUE(doc["tod"]["tod_timescale_code"].is_null()) << r.out;
    // Both null keys come from the same read, and the failure is listed once for the call, not
    // once for each key.
    ASSERT_EQ(doc["errors"].size(), 1u) << r.out;
    EXPECT_EQ(doc["errors"][0]["call"], "HORIX_PTR_getTODSettings");
    EXPECT_EQ(doc["errors"][0]["group"], "tod");
}

TEST_F(Lumetractl, NonAsciiNamesStayValidEverywhere) {
    // 19 bytes for a 15-byte field: refused on the command line, never cut inside a character.
    const std::string name = "Z\xC3\xBCrich S\xC3\xBC" "dgr\xC3\xB6\xC3\x9F" "e";
    Result r = Run({"--board", "0", "--settle-ms", "0", "set", "module_info", "name=" + name});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Has(r.err, "name must be at most 15 bytes")) << r.err;
    // The literal is split before "d" because a hex escape takes in all the hex digits that follow
    // it. Joined up, \xBC and d would be read as one escape too large for a char.
    const std::string fits = "Z\xC3\xBCrich S\xC3\xBC" "d";  // 14 bytes
    r = Run({"--board", "0", "--settle-ms", "0", "set", "module_info", "name=" + fits, "location=Rack 3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Control characters are refused in both modes, and their refusal shows them, never obeys them.
    r = Run({"--board", "0", "--settle-ms", "0", "set", "module_info", "location=\x1b[2J!"});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(Has(r.err, "\x1b")) << "control characters are shown, not obeyed";
    // The names were set over the board connection and are read over both, so the two transports
    // must give back the same UTF-8 bytes from the same module.
    for (bool serial : {false, true}) {
        r = serial ? Serial({"--json", "show", "module_info"}) : Run({"--board", "0", "--json", "show", "module_info"});
        ASSERT_EQ(r.status, 0) << r.err;
        auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["module_info"]["name"], fits) << serial;
        EXPECT_EQ(doc["module_info"]["location"], "Rack 3") << serial;
    }
}

// The rows run in order on one module and build on each other. After the first `pps` row each one
// reverses the one before (off, on, off, on, off), so a set that did nothing would show up.
TEST_F(Lumetractl, ValuesAreStoredAsMeant) {
    struct Case {
        const char* group;
        const char* assignment;
        const char* key;
        // Held as JSON so that one table can mix booleans, numbers and strings. The comparison
        // then covers the type as well: the text "255" would not equal the number 255.
        nlohmann::json stored;
    } cases[] = {
        {"pps", "pps_enable=no", "pps_enable", false},
        {"pps", "pps_enable=ON", "pps_enable", true},
        {"pps", "pps_enable=false", "pps_enable", false},
        {"pps", "pps_enable=1", "pps_enable", true},
        {"pps", "pps_enable=0", "pps_enable", false},
        {"unit", "slave_only=no", "slave_only", false},
        {"unit", "priority1=255", "priority1", 255},
        {"port_settings", "log_sync_interval=-128", "log_sync_interval", -128},
        {"port_settings", "delay_mechanism=e2e", "delay_mechanism", "E2E"},
        {"port_settings", "delay_mechanism=0xfe", "delay_mechanism", "Disabled"},
        {"tod", "tod_timescale=tai", "tod_timescale", "TAI"},
    };
    for (bool serial : {false, true}) {
        for (const auto& c : cases) {
            std::vector<std::string> args = {"--settle-ms", "0", "set", c.group, c.assignment};
            // The serial run takes `args` as they are, while the board run needs `--board 0` in
            // front and so spells the list out again.
            Result r = serial ? Serial(args) : Run({"--board", "0", "--settle-ms", "0", "set", c.group, c.assignment});
            EXPECT_EQ(r.status, 0) << c.assignment << ": " << r.err;
            // The check reads over the board connection whichever transport did the setting, so a
            // serial write is confirmed by a path it did not use.
            auto doc = nlohmann::json::parse(Run({"--board", "0", "--json", "show", c.group}).out);
            EXPECT_EQ(doc[c.group][c.key], c.stored) << c.assignment << (serial ? " (serial)" : " (board)");
        }
    }
}

TEST_F(Lumetractl, ValuesThatAreNotPlainlyMeantAreRefusedAndNothingIsSent) {
    struct Case {
        std::vector<std::string> args;
        // A part of the expected message. Numbers must be decimal, so `priority2=0x10` is refused
        // as no number at all. A named setting also takes a code in hex, but just a known one:
        // `delay_mechanism=0xfe` is stored as Disabled, whereas 0x03 is refused with the list of
        // names.
        const char* says;
    } cases[] = {
        {{"set", "unit", "priority1=300"}, "priority1 must be 0..255"},
        {{"set", "unit", "priority1=-5"}, "priority1 must be 0..255"},
        {{"set", "unit", "priority2=abc"}, "priority2 is not a decimal number; it must be 0..255"},
        {{"set", "unit", "priority2=0x10"}, "priority2 is not a decimal number; it must be 0..255"},
        {{"set", "unit", "priority2=99999999999999999999"}, "priority2 must be 0..255"},
        {{"set", "unit", "domain_number="}, "domain_number is not a decimal number; it must be 0..255"},
        {{"set", "unit", "slave_only=maybe"}, "slave_only must be yes or no"},
        {{"set", "pps", "pps_enable=nope"}, "pps_enable must be yes or no"},
        {{"set", "port_settings", "log_sync_interval=200"}, "log_sync_interval must be -128..127"},
        {{"set", "port_settings", "delay_mechanism=e2"}, "delay_mechanism must be one of E2E, P2P, Disabled"},
        {{"set", "port_settings", "delay_mechanism=0x03"}, "delay_mechanism must be one of"},
        {{"set", "tod", "tod_timescale=XYZ"}, "tod_timescale must be one of UTC, TAI, GPS, LOCAL"},
        {{"set", "module_info", "location=a-location-too-long"}, "location must be at most 15 bytes"},
        {{"board", "refs", "add", "GPS", "GPS", "x"}, "priority must be a whole number"},
        {{"board", "refs", "add", "GPSXX", "GPS", "1"}, "time reference name must be at most 4 printable ASCII"},
        {{"board", "refs", "add", "GPS", "G\xC3\xBC", "1"}, "PPS reference name must be at most 4 printable ASCII"},
    };
    // Groups that hold nothing moving by itself, so that any change is one that was sent.
    const std::vector<std::string> show = {"--board", "0", "--json", "show", "unit", "pps", "port_settings", "tod", "module_info", "ethernet"};
    // The snapshots are compared as whole texts after all the cases have run, so a single value
    // changed by any of them is enough to fail. The references need a snapshot of their own,
    // because they are read with `board refs` and not with `show`.
    const std::string before = Run(show).out;
    const std::string refsBefore = Run({"--board", "0", "board", "refs"}).out;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--board", "0", "--settle-ms", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Run(args);
        // Status 2 rather than 1 tells a refused command line from a board that failed.
        EXPECT_EQ(r.status, 2) << c.args.back() << ": " << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << r.err;
    }
    EXPECT_EQ(Run(show).out, before) << "nothing was sent";
    EXPECT_EQ(Run({"--board", "0", "board", "refs"}).out, refsBefore);
    // A MAC password longer than its field is refused before anything goes out.
    Result r = Run({"--board", "0", "--settle-ms", "0", "set", "ethernet", "mac_address=02:00:00:00:00:09"},
                   "a-password-far-too-long\n");
    // The password came on standard input and has 23 characters against the limit of 11. Status 2
    // shows it was judged as a usage error; a password the module itself turns down gives 1.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Has(r.err, "at most 11 characters")) << r.err;
    // Empty connection names are usage errors, not board 0.
    for (const char* port : {"", " "}) {
        // Run is called directly because Serial would put the emulator's real port in front.
        r = Run({"--serial", port, "show"});
        EXPECT_EQ(r.status, 2) << "'" << port << "'";
        EXPECT_TRUE(Has(r.err, "serial port name is empty")) << r.err;
    }
}

TEST_F(Lumetractl, SetWritesAndChecksTheReadBack) {
    // Two keys in one `set`, with "No" capitalised: yes and no are accepted in any of the cases
    // tried here and in ValuesAreStoredAsMeant.
    Result r = Run({"--board", "0", "--settle-ms", "0", "set", "ethernet", "ip_address=10.1.2.3",
                    "dhcp_enabled=No"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "ethernet.ip_address = 10.1.2.3")) << r.out;
    r = Serial({"--settle-ms", "0", "set", "port_settings", "log_sync_interval=-5", "delay_mechanism=P2P"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Written over serial and read back over the board connection, so the values must have reached
    // the module itself and not just the command's own report.
    auto doc = nlohmann::json::parse(Run({"--board", "0", "--json", "show", "port_settings"}).out);
    EXPECT_EQ(doc["port_settings"]["log_sync_interval"], -5);
    EXPECT_EQ(doc["port_settings"]["delay_mechanism"], "P2P");
}

TEST_F(Lumetractl, KeysTheModuleRefusesAreNamed) {
    // The serial module answers NAK, and the command says so.
    Result r = Serial({"--settle-ms", "0", "set", "ethernet", "mac_address=02:00:00:00:00:09"}, "wrong\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "Impossible to put new configuration")) << r.err;
    EXPECT_TRUE(Has(r.err, "the module refused the setting (NAK)")) << r.err;
    // Both streams are searched together, because the password could leak through an error text as
    // easily as through ordinary output.
    EXPECT_FALSE(Has(r.out + r.err, "wrong")) << "the password is never printed";
    // The board refuses it outright.
    r = Run({"--board", "0", "--settle-ms", "0", "set", "ethernet", "mac_address=02:00:00:00:00:09"}, "wrong\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "Impossible to put new configuration")) << r.err;
    // The same command with the right password succeeds, which shows that the password alone
    // caused the refusals above.
    r = Run({"--board", "0", "--settle-ms", "0", "set", "ethernet", "mac_address=02:00:00:00:00:09"}, "s3cret\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Lumetractl, BadArgumentsAreUsageErrors) {
    // Each row is wrong in a different way: an unknown group, key, reset kind or command, a key
    // set in a group that does not take it, a value out of form, two connections at once, and
    // `ack` on a board, which works over serial in ModuleCommands.
    const std::vector<std::vector<std::string>> cases = {
        {"--board", "0", "show", "nosuchgroup"},
        {"--board", "0", "set", "ethernet", "speed=10"},
        {"--board", "0", "set", "grandmaster", "priority1=3"},
        {"--board", "0", "set", "ethernet", "ip_address=1.2.3.400"},
        {"--board", "0", "set", "port_settings", "delay_mechanism=xyz"},
        {"--board", "0", "reset", "warm"},
        {"--board", "0", "ack"},
        {"--board", "0", "--serial", "x", "show"},
        {"frobnicate"},
    };
    for (const auto& args : cases) {
        Result r = Run(args);
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
        EXPECT_FALSE(r.err.empty()) << line;
    }
    EXPECT_TRUE(Has(Run({"--board", "0", "set", "ethernet", "speed=10"}).err, "ip_address"))
        << "a usage error lists the valid keys";
}

TEST_F(Lumetractl, ModuleCommands) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--board", "0", "reset", "cold"}, "Cold Reset ..."},
        {{"--board", "0", "reset", "factory"}, "Factory Reset ..."},
        {{"--board", "0", "reinit"}, "Reinit Module ..."},
        {{"--board", "0", "--settle-ms", "0", "save"}, "Parameter saved to ROM"},
        {{"--serial", "PORT", "reset", "hot"}, "Hot Reset ..."},
        {{"--serial", "PORT", "ack"}, ""},
    };
    for (auto& c : cases) {
        // The serial rows have the emulator's port path written over their second argument, which
        // is why the loop takes the cases by non-const reference.
        if (c.args[0] == "--serial") c.args[1] = sim.SerialPath();
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[2] << ": " << r.err;
        // For `ack` the expected text is empty, so its exit status is the whole check.
        EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    }
}

TEST_F(Lumetractl, BoardCommands) {
    Result r = Run({"--board", "0", "board", "status"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Firmware Version :")) << r.out;
    EXPECT_TRUE(Has(r.out, "TimeScale :")) << r.out;

    r = Run({"--board", "0", "board", "refs", "add", "PTP1", "GPS", "1000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "| EN  | 1000 | PTP1 | GPS ")) << r.out;
    r = Run({"--board", "0", "board", "refs"});
    EXPECT_EQ(r.status, 0);
    // Counting line ends checks the size of the whole table, which a search for one row would not:
    // 15 lines with the added reference in it.
    std::size_t lines = 0;
    for (char ch : r.out) lines += ch == '\n';
    EXPECT_EQ(lines, 15u) << r.out;

    // The reference changes before `board events` is started, so the event has to be kept by the
    // board until the command asks for it.
    sim.Ctl({"ref", "GPS", "GPS"});
    r = Run({"--board", "0", "board", "events"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, " : Time reference changed -> GPS")) << r.out;
    // An operation the connection cannot do is a usage error.
    r = Serial({"board", "refs"});
    // The same `board refs` works on a board, so what is refused is the choice of connection. That
    // makes it status 2, not 1.
    EXPECT_EQ(r.status, 2);
}

TEST_F(Lumetractl, ImageUploadReportsProgress) {
    const std::string fpga = sim.Dir() + "/rt_fpga.bin", fw = sim.Dir() + "/rt_fw.bin";
    // The kind goes into the header: 1 for the FPGA image and 0 for the firmware. The update
    // command takes the files in that same order.
    for (const auto& [path, kind] : {std::pair{fpga, 1}, std::pair{fw, 0}}) {
        std::string bytes(2500, '\x5a');
        // Header: a first word, the image kind, and the length (the emulator checks it).
        const char head[12] = {0, 0, 0, 1, 0, 0, 0, static_cast<char>(kind), 0, 0, 0x09, static_cast<char>(0xC4)};
        // The length is given explicitly because `head` starts with a zero byte: taken as a C
        // string it would be empty. Bytes 8 to 11 are the length, high byte first: 0x09C4 is 9 *
        // 256 + 196 = 2500, the size of the file.
        bytes.replace(0, 12, head, 12);
        // The unnamed stream is closed at the end of the statement, so the file is complete on
        // disk before the program reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Virtual time runs far ahead of the emulator's real phases: a day's bound keeps it waiting.
    Result r = Run({"--board", "0", "board", "update", "--timeout", "86400", fpga, fw}, {}, {"LUMETRA_CLOCK=virtual"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Update done")) << r.out;
    EXPECT_TRUE(Has(r.out, "100%")) << r.out;
    // Opening the file for output empties it first, so the good image is replaced by five bytes,
    // too few even for the header.
    std::ofstream(fpga, std::ios::binary) << "short";
    r = Run({"--board", "0", "board", "update", fpga, fw}, {}, {"LUMETRA_CLOCK=virtual"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "Error On Update!")) << r.err;
}

TEST_F(Lumetractl, FailuresNameTheCallAndStatus) {
    // The class shows up in the status: class 3 gives 10003 here, and class 4 gives 10004 at the
    // end of this test. The board still opens, so the failure is reported for the call and the
    // values are shown as ERR.
    sim.Ctl({"fault", "error=100", "error-class=3"});
    Result r = Run({"--board", "0", "show", "grandmaster"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "Identity : ERR")) << r.out;
    EXPECT_TRUE(Has(r.err, "HORIX_PTR_getGrandmasterProperties failed, status 10003")) << r.err;
    sim.Ctl({"clear"});
    // Unlike `error`, this fault already stops the open, so the message names the board and its
    // endpoint instead of a call.
    sim.Ctl({"fault", "fail=100"});
    r = Run({"--board", "0", "show", "grandmaster"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "cannot open board 0 (" + sim.Dir() + "/horixpci0: no answer, status 14")) << r.err;
    sim.Ctl({"clear"});
    sim.Ctl({"fault", "silent=on"});
    // With virtual time the wait for a reply that will not come does not cost the test real
    // seconds.
    r = Serial({"show", "unit"}, {}, {"LUMETRA_CLOCK=virtual"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "Slave Only : ERR")) << r.out;
    EXPECT_TRUE(Has(r.err, "GetUnitSettings: no reply")) << r.err;
    // The silent fault is still set, but it plays no part: there is no endpoint horixpci7 in the
    // emulator's directory, so the open fails with the system's reason.
    r = Run({"--board", "7", "show"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "cannot open board 7 (" + sim.Dir() + "/horixpci7: No such file or directory)")) << r.err;
    // A port that cannot be opened is named, with the reason.
    const std::pair<std::string, const char*> ports[] = {
        {sim.Dir() + "/nosuchport", "no such port"},
        {sim.Dir() + "/plain.txt", "not a terminal"},
    };
    // The file must exist before the loop runs. Without it this row would fail as "no such port"
    // and the check for a terminal would not be reached.
    std::ofstream(sim.Dir() + "/plain.txt") << "not a port";
    for (const auto& [port, reason] : ports) {
        r = Run({"--serial", port, "show"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, "cannot open serial port " + port + ": " + reason)) << r.err;
    }
    // Board error replies in words.
    sim.Ctl({"fault", "error=100", "error-class=4"});
    r = Run({"--board", "0", "show", "grandmaster"});
    EXPECT_TRUE(Has(r.err, "status 10004: board error: no such PTP instance")) << r.err;
    sim.Ctl({"clear"});
}

// Writes an image file: a first word (the version the board will show), the kind, the length
// announced, then `size` bytes in all.
void WriteImage(const std::string& path, const char version[4], int kind, std::size_t announced, std::size_t size) {
    // Everything past the header is filler, and `size` alone decides how long the file is.
    // `announced` goes just into the header, so the two can be made to disagree.
    std::string bytes(size, '\x5a');
    // `version` needs four characters and no terminator. The length is written in two bytes, high
    // byte first, so it can announce up to 65535: 2500 becomes 0x09 0xC4 and 4000 becomes 0x0F
    // 0xA0.
    const char head[12] = {version[0], version[1], version[2], version[3], 0, 0, 0, static_cast<char>(kind),
                           0, 0, static_cast<char>(announced >> 8), static_cast<char>(announced & 0xFF)};
    // Bounding the count by `size` keeps a file of fewer than 12 bytes at its size. Otherwise the
    // full header would lengthen it.
    bytes.replace(0, std::min<std::size_t>(12, size), head, std::min<std::size_t>(12, size));
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(Lumetractl, UpdateEndsDoneOnlyWhenBothImagesTook) {
    const std::string fpga = sim.Dir() + "/rt_fpga.bin", fw = sim.Dir() + "/rt_fw.bin";
    const std::string fifo = sim.Dir() + "/fifo.bin", tiny = sim.Dir() + "/tiny.bin";
    WriteImage(fw, "2.20", 0, 2500, 2500);
    // One byte below the 20 the program asks for, with a complete 12-byte header, so that its size
    // is what gets it refused.
    WriteImage(tiny, "9.99", 1, 19, 19);
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does. The program has to refuse it by its file type instead of waiting on it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string fpgaFile, fwFile;
        const char* says;
    } failing[] = {
        // The board fails an image shorter than its header announces.
        {"short image", "", fw, "FPGA image: the board reported Failed"},
        // The firmware file chosen as the FPGA image: refused before anything is sent.
        {"firmware as FPGA", fw, fw, "not a Run-time FPGA image"},
        {"FIFO", fifo, fw, "not a regular file"},
        {"19 bytes", tiny, fw, "not a regular file of at least 20 bytes"},
    };
    for (auto& c : failing) {
        // An empty name marks the row that needs the short image: the header announces 4000 bytes
        // and the file holds 2500. It is accepted for sending, and the board itself then fails it.
        if (c.fpgaFile.empty()) {
            c.fpgaFile = fpga;
            WriteImage(fpga, "1.50", 1, 4000, 2500);
        }
        Result r = Run({"--board", "0", "board", "update", "--timeout", "86400", c.fpgaFile, c.fwFile}, {},
                       {"LUMETRA_CLOCK=virtual"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(Has(r.err, "Error On Update!")) << c.name << ": " << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << c.name << ": " << r.err;
        EXPECT_FALSE(Has(r.out, "Update done")) << c.name;
        // Nothing was programmed.
        Result status = Run({"--board", "0", "--json", "board", "status"});
        auto doc = nlohmann::json::parse(status.out);
        // These are the versions the emulator starts with. The firmware file is good in each row,
        // so its version staying at 2.10 shows that a bad FPGA image keeps the firmware out as
        // well.
        EXPECT_EQ(doc["fpga_version"], "1.07") << c.name;
        EXPECT_EQ(doc["firmware_version"], "2.10") << c.name;
    }

    // Both good: done, and the board shows the files' versions.
    WriteImage(fpga, "1.3B", 1, 2500, 2500);
    Result r = Run({"--board", "0", "board", "update", "--timeout", "86400", fpga, fw}, {}, {"LUMETRA_CLOCK=virtual"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Update done")) << r.out;
    auto doc = nlohmann::json::parse(Run({"--board", "0", "--json", "board", "status"}).out);
    EXPECT_EQ(doc["fpga_version"], "1.3B");
    EXPECT_EQ(doc["firmware_version"], "2.20");
}

TEST_F(Lumetractl, UpdateFailsWhenTheBoardFailsAnImageWhileProgrammingIt) {
    const std::string fpga = sim.Dir() + "/rt_fpga.bin", fw = sim.Dir() + "/rt_fw.bin";
    WriteImage(fpga, "1.3B", 1, 2500, 2500);
    WriteImage(fw, "2.20", 0, 2500, 2500);
    // Good files; the board's image fault fails one of them part way through programming.
    const struct {
        const char* image;
        const char* says;
    } cases[] = {{"fpga", "FPGA image: the board reported Failed"},
                 {"firmware", "image: the board reported Failed"}};
    for (const auto& c : cases) {
        bool ok = false;
        // `ok` receives whether the emulator took the fault. Without that check, a fault that was
        // not accepted would look like a program that missed a failure.
        sim.Ctl({"fault", std::string("image-fail=") + c.image, "image-fail-at=50", "board=0"}, &ok);
        ASSERT_TRUE(ok) << c.image;
        Result r = Run({"--board", "0", "board", "update", "--timeout", "86400", fpga, fw}, {}, {"LUMETRA_CLOCK=virtual"});
        EXPECT_EQ(r.status, 1) << c.image << ": " << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "Error On Update!")) << c.image << ": " << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << c.image << ": " << r.err;
        EXPECT_FALSE(Has(r.out, "Update done")) << c.image;
    }
    // The fault was taken by those uploads: the same files now go through.
    Result r = Run({"--board", "0", "board", "update", "--timeout", "86400", fpga, fw}, {}, {"LUMETRA_CLOCK=virtual"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Update done")) << r.out;
}

// The board's update state of an image kind ("fpga" or "firmware") as the emulator shows it:
// the state code, or -1.
int SimUpdateState(const test::SimProcess& sim, const std::string& kind) {
    // The leading space in the search keeps a longer name that ends in `kind` from matching. The
    // number starts after the space, the name and the "=": for " fpga=2" that is 4 + 2 = 6
    // characters on, and atoi stops at the first character that is no digit.
    const std::string shown = sim.Ctl({"show"});
    const auto at = shown.find(" " + kind + "=");
    return at == std::string::npos ? -1 : std::atoi(shown.c_str() + at + kind.size() + 2);
}

// `lumetractl --board 0 board update` on the files, in the background, its output in files of
// `dir`; on virtual time.
struct BackgroundUpdate {
    // The parent returns at once with the child's pid, or with -1 if the fork failed, so callers
    // check for `pid` > 0. The child does not return: it becomes the program, or ends through
    // _Exit, which skips the exit handlers inherited from the test process. There is no
    // destructor, so the caller must call Wait to collect the child.
    BackgroundUpdate(const std::string& dir, const std::string& fpga, const std::string& fw)
        : err(dir + "/update.err") {
        pid = ::fork();
        if (pid != 0) return;
        // A child that cannot keep its output says so by its exit status.
        if (std::freopen((dir + "/update.out").c_str(), "w", stdout) == nullptr ||
            std::freopen(err.c_str(), "w", stderr) == nullptr)
            std::_Exit(126);
        ::setenv("HORIX_DEVICE_DIR", dir.c_str(), 1);
        ::setenv("LUMETRA_CLOCK", "virtual", 1);
        ::execl(LUMETRACTL_PATH, LUMETRACTL_PATH, "--board", "0", "board", "update", "--timeout", "86400",
                fpga.c_str(), fw.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails, as it does not return on success. 127 and 126 stay clear
        // of the 0, 1 and 2 that the program gives.
        std::_Exit(127);
    }
    // Its exit status once it has ended (at most 30 s); -1 when it did not end by itself.
    int Wait() {
        int status = -1;
        // 3000 polls of 10 ms make the 30 s. WNOHANG returns 0 while the child runs, so the loop
        // sleeps and asks again. A child ended by a signal gives -1 as well, which tells it from
        // one that caught the signal and exited with 1.
        for (int i = 0; i < 3000; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            ::usleep(10 * 1000);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // The child was killed and then waited for, so that neither a running process nor a zombie
        // is left behind.
        return -1;
    }
    // Call it after Wait, when the program has written all it will. If the file cannot be opened,
    // the result is an empty string.
    std::string Errors() const {
        std::stringstream said;
        said << std::ifstream(err).rdbuf();
        return said.str();
    }
    pid_t pid;
    std::string err;
};

// Waits (at most 10 s) until `ready` holds.
bool WaitFor(const std::function<bool()>& ready) {
    // 1000 polls of 10 ms, plus whatever time `ready` itself takes. Running out of time fails
    // nothing here: the caller gets false and can clean up before it asserts.
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        ::usleep(10 * 1000);
    }
    return false;
}

TEST_F(Lumetractl, InterruptedUploadIsCancelledOnTheBoard) {
    const std::string fpga = sim.Dir() + "/rt_fpga.bin", fw = sim.Dir() + "/rt_fw.bin";
    // A thousand blocks, each call answered 2 ms late: the upload is on its way long enough.
    WriteImage(fpga, "1.3B", 1, 0, 1000 * 1024);
    WriteImage(fw, "2.20", 0, 2500, 2500);
    // A thousand blocks at 2 ms each take at least 2 s, far longer than the 10 ms between polls,
    // so the Download state can be caught.
    ASSERT_TRUE(Has(sim.Ctl({"fault", "ep-late=2"}), "OK")) << sim.Ctl({"faults"});
    // Each round begins with the board out of Download, as the end of the round before checks, so
    // the state 1 waited for belongs to the new upload.
    for (int sig : {SIGINT, SIGTERM}) {
        BackgroundUpdate update(sim.Dir(), fpga, fw);
        ASSERT_GT(update.pid, 0);
        // Once the board is in Download (state 1) with the FPGA image, the user interrupts.
        const bool downloading = WaitFor([this] { return SimUpdateState(sim, "fpga") == 1; });
        ::kill(update.pid, sig);
        // The signal and this wait come before the ASSERT on `downloading`, so the child is
        // collected even when the test is about to stop.
        const int status = update.Wait();
        ASSERT_TRUE(downloading) << strsignal(sig);
        const std::string said = update.Errors();
        // Status 1 means the program handled the signal and left by itself. Had the signal killed
        // it, Wait would have returned -1.
        EXPECT_EQ(status, 1) << strsignal(sig) << ": " << said;
        EXPECT_TRUE(Has(said, "update interrupted: stopped before the image was sent whole; the upload was "
                              "cancelled on the board"))
            << strsignal(sig) << ": " << said;
        // The board is out of Download, and kept the image it had.
        EXPECT_EQ(SimUpdateState(sim, "fpga"), 0) << strsignal(sig) << ": " << sim.Ctl({"show"});
        auto doc = nlohmann::json::parse(Run({"--board", "0", "--json", "board", "status"}).out);
        EXPECT_EQ(doc["fpga_version"], "1.07") << strsignal(sig);
    }
}

TEST_F(Lumetractl, BoardLostWhileProgrammingIsToldAsLost) {
    // A minute a phase: both images are sent and the board still programs them when it goes.
    test::SimProcess slow;
    // A second emulator with phases of 60 s instead of the fixture's 20 ms, so the board is still
    // at work when it is stopped.
    ASSERT_TRUE(slow.Start({"--phase-ms", "60000"}));
    const std::string fpga = slow.Dir() + "/rt_fpga.bin", fw = slow.Dir() + "/rt_fw.bin";
    WriteImage(fpga, "1.3B", 1, 2500, 2500);
    WriteImage(fw, "2.20", 0, 2500, 2500);
    BackgroundUpdate update(slow.Dir(), fpga, fw);
    ASSERT_GT(update.pid, 0);
    // Both ended (the firmware image queued behind the FPGA one, in CRC Ram as well).
    const bool programming = WaitFor([&slow] {
        // State 2 for both images means the sending is over. Stopping earlier would test a broken
        // upload instead of a board lost while programming.
        return SimUpdateState(slow, "fpga") == 2 && SimUpdateState(slow, "firmware") == 2;
    });
    // Stopped whatever the wait returned. The child is collected next and the assertion follows,
    // so a failure leaves no process behind.
    slow.Stop();
    const int status = update.Wait();
    ASSERT_TRUE(programming);
    // The error file lies in the second emulator's directory, so this relies on the directory
    // still being there after Stop.
    const std::string said = update.Errors();
    EXPECT_EQ(status, 1) << said;
    EXPECT_TRUE(Has(said, "Error On Update! (the board was lost while it programmed the images)")) << said;
    EXPECT_FALSE(Has(said, "100 %")) << said;
}

TEST_F(Lumetractl, SetAfterAFailedReadSendsNothing) {
    const auto priority1 = [this] {
        return nlohmann::json::parse(Run({"--board", "0", "--json", "show", "unit"}).out)["unit"]["priority1"];
    };
    const auto before = priority1();
    // If the module already held 77, an unwanted write of 77 could not be told from no write.
    ASSERT_NE(before, 77);
    struct Case {
        bool serial;
        const char* fault;
        const char* says;  // the read that failed
    } cases[] = {{true, "silent=on", "GetUnitSettings: no reply"},
                 {false, "error=100", "HORIX_PTR_getUnitSettings failed"}};
    // A `set` reads the group's current configuration before it writes. Both rows make that read
    // fail, by silence on the serial line and by an error reply from the board, and the command
    // must then stop with status 1.
    for (const Case& c : cases) {
        ASSERT_TRUE(Has(sim.Ctl({"fault", c.fault}), "OK"));
        const std::vector<std::string> args = {"--settle-ms", "0", "set", "unit", "priority1=77"};
        std::vector<std::string> boardArgs = {"--board", "0"};
        boardArgs.insert(boardArgs.end(), args.begin(), args.end());
        Result r = c.serial ? Serial(args, {}, {"LUMETRA_CLOCK=virtual"}) : Run(boardArgs);
        // Cleared before the checks, because priority1() needs a module that answers.
        sim.Ctl({"clear"});
        EXPECT_EQ(r.status, 1) << c.fault;
        EXPECT_TRUE(Has(r.err, "unit: Impossible to retrieve current configuration (")) << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << r.err;
        // The module, answering again, still holds what it held.
        EXPECT_EQ(priority1(), before) << c.fault;
    }
}

TEST_F(Lumetractl, UpdateWaitIsBounded) {
    // A board that takes a minute a phase does not finish within a bound of 30 s.
    test::SimProcess slow;
    ASSERT_TRUE(slow.Start({"--phase-ms", "60000"}));
    const std::string fpga = slow.Dir() + "/rt_fpga.bin", fw = slow.Dir() + "/rt_fw.bin";
    WriteImage(fpga, "1.3B", 1, 2500, 2500);
    WriteImage(fw, "2.20", 0, 2500, 2500);
    Result r;
    // Run would point the program at the fixture's emulator, so RunProgram is called directly with
    // the slow one's directory. One phase of 60 s is already longer than the 30 s bound, and
    // virtual time lets that bound pass quickly.
    r.status = test::RunProgram({LUMETRACTL_PATH, "--board", "0", "board", "update", "--timeout", "30", fpga, fw},
                                &r.out, &r.err, {}, {"HORIX_DEVICE_DIR=" + slow.Dir(), "LUMETRA_CLOCK=virtual"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "did not finish within 30 s")) << r.err;
}

TEST_F(Lumetractl, FollowModesPrintJsonLines) {
    struct Case {
        std::vector<std::string> args;
        const char* key;
    } cases[] = {
        {{"--board", "0", "--json", "watch", "unit", "--count", "2"}, "unit"},
        {{"--board", "0", "--json", "board", "events", "--follow", "--count", "2"}, "event"},
    };
    for (const auto& c : cases) {
        Result r = Run(c.args, {}, {"LUMETRA_CLOCK=virtual"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        std::size_t count = 0;
        // Each line is parsed by itself, so a document spread over several lines would make the
        // parse throw and fail the test.
        for (std::string line; std::getline(lines, line); ++count) {
            auto doc = nlohmann::json::parse(line);
            EXPECT_TRUE(doc.contains("timestamp")) << line;
            EXPECT_TRUE(doc.contains(c.key)) << line;
        }
        // Guards against an empty output, with which the loop above would have checked nothing.
        // `args[4]` is "unit" or "events", naming the case.
        EXPECT_GT(count, 0u) << c.args[4];
    }
}

TEST_F(Lumetractl, FailingCallsLeaveStandardOutputToTheJson) {
    // Calls fail at random; whatever the library says goes to standard error.
    sim.Ctl({"fault", "fail=30"});
    int parsed = 0;
    for (int run = 0; run < 10; ++run) {
        Result r = Run({"--board", "0", "--json", "show"});
        // With no output the open failed and there is no JSON to judge. Anything that was printed
        // must parse as a whole, so a stray library message on standard output would fail it.
        if (r.out.empty()) {
            EXPECT_EQ(r.status, 1);  // the open itself failed
            continue;
        }
        EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
        ++parsed;
    }
    // Were each run to end at the open, the loop would pass without having looked at any JSON.
    EXPECT_GT(parsed, 0);
    sim.Ctl({"clear"});
}

TEST_F(Lumetractl, SerialTextsAndClockSayWhatHappened) {
    // A text the line cannot carry is the user's mistake.
    Result r = Serial({"--settle-ms", "0", "set", "module_info", "name=a;b"});
    // The field has room for "a;b", so it is the connection that rules the text out, and the
    // status is that of a usage error.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Has(r.err, "name must hold no ',' or ';' over this connection")) << r.err;
    // The board status waits for the module's time-of-day report; none comes from a silent one.
    sim.Ctl({"fault", "silent=on"});
    // Virtual time again keeps the wait for the missing report short.
    r = Serial({"board", "status"}, {}, {"LUMETRA_CLOCK=virtual"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "no time-of-day report")) << r.err;
    // The failed status prints nothing at all on standard output, unlike `show`, which prints ERR
    // for what it could not read.
    EXPECT_EQ(r.out, "");
    sim.Ctl({"clear"});
}

}  // namespace
}  // namespace lumetra
