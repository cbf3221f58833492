// SPDX-License-Identifier: MIT
// lumetractl config against horix-sim, over the board and the serial line: the round trip, the
// refusal before anything is sent, idempotence, partial files and the way back after a failure.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "sim_process.h"

namespace lumetra {
namespace {

struct Result {
    int status;
    std::string out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The file without its comments: what must survive a round trip.
std::string Settings(const std::string& file) {
    std::istringstream in(file);
    std::string line, out;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') out += line + "\n";
    return out;
}

class ConfigCommand : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // -v logs every request the emulator takes: the board's "set category", the serial ",SET,".
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "--phase-ms", "20", "--mac-password", "s3cret", "-v"}));
    }
    bool Serial() const { return GetParam(); }

    Result Run(std::vector<std::string> args, const std::string& input = {}) {
        std::vector<std::string> argv{LUMETRACTL_PATH, "--settle-ms", "0"};
        if (Serial()) argv.insert(argv.end(), {"--serial", sim.SerialPath()});
        else argv.insert(argv.end(), {"--board", "0"});
        argv.insert(argv.end(), args.begin(), args.end());
        Result r;
        r.status = test::RunProgram(argv, &r.out, &r.err, input, {"HORIX_DEVICE_DIR=" + sim.Dir()});
        return r;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = sim.Dir() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // Writes the emulator took since `mark` (an offset into its log).
    std::vector<std::string> WritesSince(std::size_t mark) {
        const std::string log = sim.Errors().substr(mark);
        std::vector<std::string> writes;
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line))
            if (Has(line, ": set category") || Has(line, ",SET,")) writes.push_back(line);
        return writes;
    }
    std::size_t Mark() { return sim.Errors().size(); }
    nlohmann::json Show(const std::vector<std::string>& groups) {
        std::vector<std::string> args{"--json", "show"};
        args.insert(args.end(), groups.begin(), groups.end());
        return nlohmann::json::parse(Run(args).out);
    }

    test::SimProcess sim;
};

// Values unlike the emulator's defaults in six groups.
const char kChanges[] =
    "version = 1\n"
    "[unit]\npriority1 = 7\ndomain_number = 24\n"
    "[module_info]\nlocation = \"Hall 9\"\n"
    "[port_settings]\nlog_sync_interval = -5\ndelay_mechanism = \"P2P\"\n"
    "[pps]\npps_enable = false\n"
    "[tod]\ntod_timescale = \"GPS\"\n"
    "[ethernet]\ngateway = \"192.168.1.254\"\n";

TEST_P(ConfigCommand, SaveResetApplySaveGivesTheSameFile) {
    ASSERT_EQ(Run({"config", "apply", Write("changes.toml", kChanges)}).status, 0);
    const std::string saved = sim.Dir() + "/saved.toml";
    Result r = Run({"config", "save", saved});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(saved);
    const std::string first((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Has(first, "priority1 = 7\n")) << first;
    EXPECT_TRUE(Has(first, "# Connection: ")) << first;
    EXPECT_TRUE(Has(first, "software version ")) << first;
    EXPECT_FALSE(Has(first, "s3cret"));

    ASSERT_EQ(Run({"reset", "factory"}).status, 0);
    r = Run({"config", "diff", saved});
    EXPECT_EQ(r.status, 1) << "the reset brought the defaults back\n" << r.out << r.err;
    r = Run({"config", "apply", saved});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "written and read back: unit, module_info, port_settings, pps, tod, ethernet")) << r.out;

    r = Run({"config", "save"});  // standard output
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Settings(r.out), Settings(first));
    EXPECT_EQ(Run({"config", "diff", saved}).status, 0);
}

TEST_P(ConfigCommand, ABadFileIsRefusedBeforeAnythingIsSent) {
    const std::string good = "[unit]\npriority1 = 9\n[pps]\npps_enable = false\n";
    struct Case {
        std::string text, why;
    } cases[] = {
        {"version = 1\n" + good + "[port_settings]\nlog_sync_interval = 200\n", "port_settings.log_sync_interval must be -128..127"},
        {"version = 1\n" + good + "[unit]\n", "not a TOML file"},
        {"version = 1\n" + good + "[tod]\nfoo = 1\n", "tod.foo: unknown key"},
        {"version = 1\n" + good + "[module_info]\nname = \"a\\u0007\"\n", "must hold no control characters"},
        {"version = 9\n" + good, "written by a later release"},
    };
    for (const auto& c : cases) {
        const std::string path = Write("bad.toml", c.text);
        for (const char* action : {"apply", "diff"}) {
            const std::size_t mark = Mark();
            Result r = Run({"config", action, path});
            EXPECT_EQ(r.status, 2) << action << " " << c.text << r.err;
            EXPECT_TRUE(Has(r.err, c.why)) << r.err;
            EXPECT_TRUE(Has(r.err, "refused, nothing sent")) << r.err;
            EXPECT_TRUE(WritesSince(mark).empty()) << c.text;
        }
    }
    // What only the board carries.
    const std::size_t mark = Mark();
    Result r = Run({"config", "apply", Write("local.toml", "version = 1\n" + good + "[tod]\ntod_timescale = \"LOCAL\"\n")});
    if (Serial()) {
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Has(r.err, "tod.tod_timescale LOCAL cannot be written over this connection")) << r.err;
        EXPECT_TRUE(WritesSince(mark).empty());
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Show({"tod"})["tod"]["tod_timescale"], "LOCAL");
    }
    // A file that is not there is trouble too.
    EXPECT_EQ(Run({"config", "diff", sim.Dir() + "/none.toml"}).status, 2);
}

TEST_P(ConfigCommand, ApplyingTwiceSendsNothingTheSecondTime) {
    const std::string path = Write("changes.toml", kChanges);
    Result r = Run({"config", "apply", path, "--dry-run"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.out, "would write: unit, module_info, port_settings, pps, tod, ethernet")) << r.out;
    std::size_t mark = Mark();
    r = Run({"config", "apply", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // One write per changed record (the board takes the unit's mode in a call of its own), in
    // an order that leaves the Ethernet interface last.
    const auto writes = WritesSince(mark);
    ASSERT_EQ(writes.size(), Serial() ? 6u : 7u) << sim.Errors().substr(mark);
    if (Serial()) {
        EXPECT_TRUE(Has(writes.back(), "ethernet_itf,SET")) << writes.back();
    }

    mark = Mark();
    r = Run({"config", "apply", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "no change\n");
    EXPECT_TRUE(WritesSince(mark).empty()) << sim.Errors().substr(mark);
    r = Run({"config", "apply", path, "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "no change")) << r.out;

    r = Run({"--json", "config", "diff", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(nlohmann::json::parse(r.out)["same"], true);
}

TEST_P(ConfigCommand, APartialFileChangesOnlyItsKeys) {
    const auto before = Show({"unit", "pps", "port_settings", "tod", "module_info", "ethernet"});
    const std::string path = Write("partial.toml", "version = 1\n[pps]\npps_rising_edge = true\n[unit]\npriority2 = 3\n");
    Result r = Run({"--json", "config", "diff", path});
    ASSERT_EQ(r.status, 1) << r.err;
    const auto diff = nlohmann::json::parse(r.out);
    ASSERT_EQ(diff["differences"].size(), 2u) << r.out;
    EXPECT_EQ(diff["differences"][0]["key"], "unit.priority2");
    EXPECT_EQ(diff["differences"][0]["module"], 120);
    EXPECT_EQ(diff["differences"][0]["file"], 3);
    EXPECT_EQ(diff["differences"][1]["module"], false);

    const std::size_t mark = Mark();
    ASSERT_EQ(Run({"config", "apply", path}).status, 0);
    EXPECT_EQ(WritesSince(mark).size(), Serial() ? 2u : 3u) << "the unit record and the rising edge only";
    auto after = Show({"unit", "pps", "port_settings", "tod", "module_info", "ethernet"});
    EXPECT_EQ(after["unit"]["priority2"], 3);
    EXPECT_EQ(after["pps"]["pps_rising_edge"], true);
    after["unit"]["priority2"] = before["unit"]["priority2"];
    after["pps"]["pps_rising_edge"] = before["pps"]["pps_rising_edge"];
    EXPECT_EQ(after, before);
}

TEST_P(ConfigCommand, AFailedWritePutsBackWhatWasWritten) {
    const auto before = Show({"unit", "pps", "ethernet"});
    // The MAC address goes last, with a password the module does not take.
    const std::string path = Write("mac.toml",
                                   "version = 1\n[unit]\npriority1 = 11\n[pps]\npps_enable = false\n"
                                   "[ethernet]\nnetmask = \"255.255.0.0\"\nmac_address = \"02:00:00:00:00:07\"\n");
    Result r = Run({"config", "apply", path}, "wrong\n");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The MAC address comes first in its group: refused (by the board with an error, by the
    // serial module with NAK), nothing of the group went out.
    EXPECT_TRUE(Has(r.err, Serial() ? "config apply failed: ethernet: SetMacAddr: the module refused the setting (NAK)"
                                    : "config apply failed: ethernet: HORIX_PTR_setMacAddr failed"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "restored to the values read before: pps, unit")) << r.err;
    EXPECT_FALSE(Has(r.err, "NOT restored")) << r.err;
    EXPECT_EQ(Show({"unit", "pps", "ethernet"}), before);

    // With the right password the same file goes through.
    r = Run({"config", "apply", path}, "s3cret\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Show({"ethernet"})["ethernet"]["mac_address"], "02:00:00:00:00:07");
}

INSTANTIATE_TEST_SUITE_P(BothTransports, ConfigCommand, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Serial" : "Board"; });

}  // namespace
}  // namespace lumetra
