// SPDX-License-Identifier: MIT
// lumetractl config against horix-sim, over the board and the serial line: the round trip, the
// refusal before anything is sent, idempotence, partial files and the way back after a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "sim_process.h"

namespace lumetra {
namespace {

struct Result {
    int status;
    std::string out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
        // A second module (instance 1 of the board) stands for another unit of the fleet.
        sim.SetMacPassword("s3cret");
        ASSERT_TRUE(sim.Start({"--serial", "--instances", "2", "--no-pacing", "--phase-ms", "20", "-v"}));
    }
    bool Serial() const { return GetParam(); }

    // The module under test: board 0, instance 0, by board or by its serial line.
    std::vector<std::string> Module() const {
        if (Serial()) return {"--serial", sim.SerialPath()};
        return {"--board", "0"};
    }
    std::vector<std::string> Argv(const std::vector<std::string>& args, std::vector<std::string> connection = {}) const {
        std::vector<std::string> argv{LUMETRACTL_PATH, "--settle-ms", "0"};
        if (connection.empty()) connection = Module();
        argv.insert(argv.end(), connection.begin(), connection.end());
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    Result Run(std::vector<std::string> args, const std::string& input = {}) { return RunOn({}, args, input); }
    // On another connection: {"--board", "0", "--instance", "1"} is the other module.
    Result RunOn(const std::vector<std::string>& connection, const std::vector<std::string>& args,
                 const std::string& input = {}) {
        Result r;
        r.status = test::RunProgram(Argv(args, connection), &r.out, &r.err, input, {"HORIX_DEVICE_DIR=" + sim.Dir()});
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
    ASSERT_EQ(Run({"config", "apply", Write("changes.toml", kChanges), "--unit-keys"}).status, 0);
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
    Result r = Run({"config", "apply", path, "--dry-run", "--unit-keys"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.out, "would write: unit, module_info, port_settings, pps, tod, ethernet")) << r.out;
    std::size_t mark = Mark();
    r = Run({"config", "apply", path, "--unit-keys"});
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
    EXPECT_EQ(r.status, 0) << "unit keys that already hold the file's values are no one's to refuse\n" << r.err;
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
    Result r = Run({"config", "apply", path, "--unit-keys"}, "wrong\n");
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
    r = Run({"config", "apply", path, "--unit-keys"}, "s3cret\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Show({"ethernet"})["ethernet"]["mac_address"], "02:00:00:00:00:07");
}

const std::vector<std::string> kOtherModule{"--board", "0", "--instance", "1"};

TEST_P(ConfigCommand, AFileFromAnotherModuleLeavesThisModulesUnitKeysAlone) {
    // The other unit of the fleet gets a site value of its own, then its settings are saved.
    ASSERT_EQ(RunOn(kOtherModule, {"set", "unit", "priority1=33"}).status, 0);
    const std::string other = sim.Dir() + "/other.toml";
    Result r = RunOn(kOtherModule, {"config", "save", other});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string otherFile = Slurp(other);
    const std::string otherId = "00:1b:2c:ff:fe:3d:4e:51";
    EXPECT_TRUE(Has(otherFile, "module_identity = \"" + otherId + "\"\n")) << otherFile;
    EXPECT_TRUE(Has(otherFile, "# Module: identity " + otherId)) << otherFile;
    const auto before = Show({"unit", "ethernet", "module_info"});
    const std::string thisId = before["unit"]["identity"];
    ASSERT_NE(thisId, otherId);

    // diff marks the unit keys, and whose they are.
    r = Run({"config", "diff", other});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("unit\\.priority1 +100 +33\n"))) << r.out;
    for (const char* key : {"unit.identity", "ethernet.mac_address", "ethernet.ip_address", "module_info.name"})
        EXPECT_TRUE(std::regex_search(r.out, std::regex(std::string(key) + " .*\\(unit key of module " + otherId + "\\)\n")))
            << key << "\n" << r.out;
    r = Run({"--json", "config", "diff", other});
    const auto diff = nlohmann::json::parse(r.out);
    EXPECT_EQ(diff["module_identity"], thisId);
    std::vector<std::string> foreign;
    for (const auto& d : diff["differences"]) {
        EXPECT_EQ(d["unit_key"], d["key"] != "unit.priority1") << d;
        EXPECT_EQ(d["foreign"], d["unit_key"]) << d;
        EXPECT_EQ(d["file_module_identity"], otherId);
        if (d["foreign"] == true) foreign.push_back(d["key"]);
    }
    // The two modules share their subnet, gateway and location: those are not named.
    EXPECT_EQ(foreign, (std::vector<std::string>{"unit.identity", "ethernet.mac_address", "ethernet.ip_address",
                                                 "module_info.name"}));

    // apply refuses the file, naming those keys, before anything is sent; so does a dry run.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"config", "apply", other},
                                                 std::vector<std::string>{"config", "apply", other, "--dry-run"}}) {
        const std::size_t mark = Mark();
        r = Run(args, "s3cret\n");
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "was saved from module " + otherId + ", this is module " + thisId +
                                   ": unit keys of another module: unit.identity, ethernet.mac_address, "
                                   "ethernet.ip_address, module_info.name\n"))
            << r.err;
        EXPECT_TRUE(Has(r.err, "(--unit-keys writes them)")) << r.err;
        EXPECT_TRUE(WritesSince(mark).empty());
    }
    EXPECT_EQ(Show({"unit", "ethernet", "module_info"}), before);

    // A site file from the same module carries no unit key: it goes through, and the unit keys
    // stay this module's.
    const std::string site = sim.Dir() + "/site.toml";
    ASSERT_EQ(RunOn(kOtherModule, {"config", "save", "--site", site}).status, 0);
    const std::string siteFile = Slurp(site);
    EXPECT_TRUE(Has(siteFile, "# A site file: the unit keys are left out")) << siteFile;
    EXPECT_TRUE(Has(siteFile, "priority1 = 33\n")) << siteFile;
    for (const char* gone : {"\nidentity =", "[ethernet]", "[module_info]", "mac_address =", "ip_address =", "netmask =",
                             "gateway =", "dhcp_enabled =", "name =", "location ="})
        EXPECT_FALSE(Has(siteFile, gone)) << gone << "\n" << siteFile;
    r = Run({"config", "apply", site});
    ASSERT_EQ(r.status, 0) << r.err;
    auto after = Show({"unit", "ethernet", "module_info"});
    EXPECT_EQ(after["unit"]["priority1"], 33);
    after["unit"]["priority1"] = before["unit"]["priority1"];
    EXPECT_EQ(after, before);

    // Per-host values laid over the site file: a file that names no module is no proof that
    // its unit keys are meant for this one, so they need --unit-keys too.
    const std::string host = Write("host.toml", "version = 1\n[module_info]\nname = \"gm-7\"\n[unit]\npriority1 = 44\n");
    r = Run({"config", "apply", site, host});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Has(r.err, "host.toml names no module (no module_identity), this is module " + thisId +
                               ": unit keys of no known module: module_info.name\n"))
        << r.err;
    r = Run({"config", "apply", site, host, "--unit-keys"});
    ASSERT_EQ(r.status, 0) << r.err;
    after = Show({"unit", "module_info"});
    EXPECT_EQ(after["module_info"]["name"], "gm-7");
    EXPECT_EQ(after["unit"]["priority1"], 44) << "the later file's value";

    // Told to, apply writes the other module's unit keys too.
    r = Run({"config", "apply", other, "--unit-keys"}, "s3cret\n");
    ASSERT_EQ(r.status, 0) << r.err;
    after = Show({"unit", "ethernet"});
    EXPECT_EQ(after["unit"]["identity"], otherId);
    EXPECT_EQ(after["ethernet"]["ip_address"], "192.168.1.11");
}

TEST_P(ConfigCommand, ABadMacPasswordIsRefusedBeforeAnythingIsSent) {
    const std::string path = Write("mac.toml", "version = 1\n[unit]\npriority1 = 12\n"
                                               "[ethernet]\nmac_address = \"02:00:00:00:00:08\"\n");
    const auto before = Show({"unit", "ethernet"});
    struct Case {
        std::string input, why;
    } cases[] = {
        {"", "the MAC password must not be empty; nothing sent"},
        {"\n", "the MAC password must not be empty; nothing sent"},
        {"twelve-chars\n", "the MAC password must be at most 11 characters; nothing sent"},
        {"a\x1b[2Jb\n", "the MAC password must hold no control characters"},
    };
    for (const Case& c : cases) {
        const std::size_t mark = Mark();
        const Result r = Run({"config", "apply", path, "--unit-keys"}, c.input);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Has(r.err, c.why)) << r.err;
        EXPECT_FALSE(Has(r.err, "\x1b")) << "the password is never echoed";
        EXPECT_TRUE(WritesSince(mark).empty()) << c.why;
    }
    EXPECT_EQ(Show({"unit", "ethernet"}), before);
}

// Starts lumetractl without waiting for it; its output goes to files.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir, const std::string& out, const std::string& err) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) std::_Exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(o, STDOUT_FILENO);
    ::dup2(e, STDERR_FILENO);
    ::setenv("HORIX_DEVICE_DIR", dir.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::_Exit(127);
}

// The exit status of `pid` once it has ended (bounded: 60 s), or -1.
int Reap(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_P(ConfigCommand, SigtermDuringApplyPutsBackWhatWasWritten) {
    const auto before = Show({"unit", "pps", "tod"});
    const std::string path = Write("slow.toml", "version = 1\n[unit]\npriority1 = 21\n[pps]\npps_enable = false\n"
                                                "[tod]\ntod_timescale = \"GPS\"\n");
    // Each answer comes late, so that the apply is still at its first groups when told to stop.
    bool ok = false;
    sim.Ctl({"fault", Serial() ? "late=700" : "ep-late=700"}, &ok);
    ASSERT_TRUE(ok);
    const std::size_t mark = Mark();
    const std::string out = sim.Dir() + "/apply.out", err = sim.Dir() + "/apply.err";
    const pid_t pid = Spawn(Argv({"config", "apply", path}), sim.Dir(), out, err);
    ASSERT_GT(pid, 0);
    // SIGTERM as soon as the emulator has taken the first write (bounded: 60 s).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (WritesSince(mark).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(WritesSince(mark).empty()) << Slurp(err);
    ::kill(pid, SIGTERM);
    const int status = Reap(pid);
    sim.Ctl({"clear"});
    const std::string said = Slurp(err);
    EXPECT_EQ(status, 128 + SIGTERM) << said;
    EXPECT_TRUE(Has(said, "SIGTERM: stopping after the write in flight and putting back what was written")) << said;
    EXPECT_TRUE(Has(said, "config apply interrupted by SIGTERM")) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("restored to the values read before: [a-z_, ]*unit\n"))) << said;
    EXPECT_FALSE(Has(said, "NOT restored")) << said;
    EXPECT_EQ(Show({"unit", "pps", "tod"}), before) << said;
}

INSTANTIATE_TEST_SUITE_P(BothTransports, ConfigCommand, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Serial" : "Board"; });

}  // namespace
}  // namespace lumetra
