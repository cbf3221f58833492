// SPDX-License-Identifier: MIT
// The real programs over horix-sim's serial line with its faults: a changed reply is never
// shown, recorded, saved or exported; a silent module's commands fail; a line that loses one
// line in twelve still lets every read and an apply through; a killed lumetractl leaves the
// port free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "serial_link.h"
#include "sim_process.h"

#ifdef LUMETRA_WITH_EXPORTER
#include "serial_reader.h"
#include "target_snapshot.h"
#endif

extern char** environ;

namespace lumetra {
namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SerialPrograms : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "--seed", "11", "-v"})); }

    // lumetractl on the emulator's serial line; `env` adds to its environment.
    Result Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{LUMETRACTL_PATH, "--serial", sim.SerialPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back("HORIX_DEVICE_DIR=" + sim.Dir());
        Result r;
        r.status = test::RunProgram(argv, &r.out, &r.err, {}, env);
        return r;
    }
    void Fault(const std::string& words) { ASSERT_EQ(sim.CtlLine("fault " + words).rfind("OK", 0), 0u) << words; }
    void Clear() { ASSERT_EQ(sim.CtlLine("clear").rfind("OK", 0), 0u); }

    test::SimProcess sim;
};

TEST_F(SerialPrograms, AChangedReplyIsNeverShownRecordedSavedOrExported) {
    Fault("corrupt=100");

    // show: nothing of the changed values, exit 1, the failure named.
    Result r = Run({"show", "unit", "ethernet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "GetUnitSettings: the module's reply failed its checksum")) << r.err;
    EXPECT_TRUE(Has(r.err, "GetEthernetItf: the module's reply failed its checksum")) << r.err;
    EXPECT_FALSE(Has(r.out, "700")) << r.out;
    EXPECT_FALSE(Has(r.out, "792")) << r.out;
    r = Run({"show", "unit", "--json"});
    EXPECT_EQ(r.status, 1);
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_TRUE(doc["unit"]["priority1"].is_null()) << r.out;
    EXPECT_EQ(doc["errors"][0]["message"], "GetUnitSettings: the module's reply failed its checksum");

    // Believed despite the checksum, by option or environment: the values are still checked.
    for (const auto& [args, env] : std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
             {{"--accept-bad-checksum", "show", "unit", "ethernet"}, {}},
             {{"show", "unit", "ethernet"}, {"LUMETRA_ACCEPT_BAD_CHECKSUM=1"}}}) {
        r = Run(args, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, "GetUnitSettings: the module sent an invalid priority1 (\"700\")")) << r.err;
        EXPECT_TRUE(Has(r.err, "GetEthernetItf: the module sent an invalid ip_address (\"792.168.001.010\")"))
            << r.err;
        EXPECT_FALSE(Has(r.out, "700")) << r.out;
    }

    // record: no sample of a changed reply goes into the recording.
    const std::string csv = sim.Dir() + "/trend.csv";
    r = Run({"record", "--csv", csv, "--interval", "1", "--duration", "3"}, {"LUMETRA_CLOCK=virtual"});
    EXPECT_TRUE(Has(r.err, "GetClockProperties: the module's reply failed its checksum")) << r.err;
    std::istringstream rows(FileText(csv));
    std::string row;
    std::size_t samples = 0;
    while (std::getline(rows, row))
        if (!row.empty() && row[0] >= '0' && row[0] <= '9') ++samples;
    EXPECT_EQ(samples, 0u) << FileText(csv);

    // config save: fails, and writes no file (nor anything to standard output) with those values.
    const std::string saved = sim.Dir() + "/module.toml";
    r = Run({"config", "save", saved});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(Exists(saved));
    EXPECT_TRUE(Has(r.err, "the module's reply failed its checksum")) << r.err;
    r = Run({"config", "save"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(Has(r.out, "priority1 = 700")) << r.out;

#ifdef LUMETRA_WITH_EXPORTER
    {
        // The exporter's serial reader: the module is served down, its values left out; up
        // again once the line is sound. (It holds the port while it lives.)
        exporter::SerialReader reader(sim.SerialPath());
        exporter::TargetSnapshot s;
        s.kind = exporter::TargetSnapshot::Kind::Serial;
        s.id = sim.SerialPath();
        reader.ReadCycle(s);
        EXPECT_FALSE(s.up);
        for (const auto& instance : s.instances) {
            EXPECT_FALSE(instance.unit.has_value());
            EXPECT_FALSE(instance.grandmaster.has_value());
        }
        EXPECT_GT(s.readErrors["GetPortState"], 0u);
        Clear();
        reader.ReadCycle(s);
        EXPECT_TRUE(s.up);
        Fault("corrupt=100");
    }
#endif

    // The same programs, once the line is sound again.
    Clear();
    r = Run({"show", "unit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "100")) << r.out;
    r = Run({"config", "save", saved});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(FileText(saved), "priority1 = 100"));
}

TEST_F(SerialPrograms, ASilentModulesCommandsFail) {
    Fault("silent=on");
    const std::vector<std::string> virtualTime{"LUMETRA_CLOCK=virtual"};
    struct Case {
        std::vector<std::string> args;
        const char* error;
        const char* success;  // what must not be printed
    } const cases[] = {
        {{"save"}, "Impossible to save parameter (SaveToRom: no reply from the module)", "Parameter saved to ROM"},
        {{"reinit"}, "Error with Reinit Module Command (Reinit: no reply from the module)", "Reinit Module ..."},
        {{"reset", "cold"}, "Error with Cold Reset Command (Reset: no reply from the module)", "Cold Reset ..."},
        {{"reset", "hot"}, "Error with Hot Reset Command (Reset: no reply from the module)", "Hot Reset ..."},
        {{"reset", "factory"}, "Error with Factory Reset Command (Reset: no reply from the module)",
         "Factory Reset ..."},
        {{"ack"}, "port state acknowledge failed (AckPortState: no reply from the module)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Result r = Run(c.args, virtualTime);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, c.error)) << r.err;
        if (*c.success) {
            EXPECT_FALSE(Has(r.out, c.success)) << r.out;
        }
        std::vector<std::string> json = c.args;
        json.push_back("--json");
        r = Run(json, virtualTime);
        EXPECT_EQ(r.status, 1);
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["done"], false) << r.out;
    }
    Clear();
    Result r = Run({"save", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["done"], true);
}

TEST_F(SerialPrograms, ALossyLineStillLetsReadsAndAnApplyThrough) {
    // The time-of-day reports off, so that only the answers to the programs' requests cross
    // the line: the seeded share then loses the same lines on every run.
    ASSERT_EQ(Run({"set", "tod", "tod_enable=false"}).status, 0);
    const std::string before = sim.Dir() + "/before.toml";
    ASSERT_EQ(Run({"config", "save", before}).status, 0);
    const std::string wanted = sim.Dir() + "/wanted.toml";
    std::ofstream(wanted) << "version = 1\n[unit]\npriority1 = 77\npriority2 = 88\n[module_info]\nname = \"Lossy line\"\n"
                             "[pps]\npps_enable = false\n[port_settings]\nlog_sync_interval = -2\n";
    const std::size_t mark = sim.Errors().size();

    Fault("drop=8");
    for (int round = 0; round < 3; ++round) {
        const Result r = Run({"show"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // The name is a unit key: the hand-written file names no module, so it is written on request.
    Result r = Run({"--settle-ms", "0", "config", "apply", "--unit-keys", wanted});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = sim.Errors().substr(mark);
    EXPECT_GE(Count(log, "serial: dropped"), 3u) << "the line lost nothing: the test shows nothing";

    Clear();
    r = Run({"config", "diff", wanted});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A lumetractl killed (SIGKILL) while it holds the emulator's port leaves it free at once.
TEST_F(SerialPrograms, AKilledClientLeavesThePortFree) {
    std::vector<std::string> args{LUMETRACTL_PATH, "--serial", sim.SerialPath(), "watch", "port_state",
                                  "--interval", "0.1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Once it has the port open (seen from outside, without touching the port), a second
    // client is told the port is busy.
    char target[256] = {};
    ASSERT_GT(::readlink(sim.SerialPath().c_str(), target, sizeof target - 1), 0);
    bool open = false;
    for (int i = 0; i < 1000 && !open; ++i) {
        const std::string fds = "/proc/" + std::to_string(child) + "/fd/";
        for (int fd = 0; fd < 64 && !open; ++fd) {
            char link[256] = {};
            open = ::readlink((fds + std::to_string(fd)).c_str(), link, sizeof link - 1) > 0 &&
                   std::string(link) == target;
        }
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(open) << "lumetractl never opened the port";
    SerialLink probe;
    EXPECT_FALSE(probe.Open(sim.SerialPath()));
    EXPECT_EQ(probe.OpenError(), EBUSY);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const Result r = Run({"show", "port_state"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Has(r.err, "busy")) << r.err;
}

}  // namespace
}  // namespace lumetra
