// SPDX-License-Identifier: MIT
// lumetractl --timeout against horix-sim: the bound of a whole command. Waits of the program's
// own go by the virtual clock (LUMETRA_CLOCK=virtual); a hung board takes real time.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_schema.h"
#include "sim_process.h"

namespace lumetra {
namespace {

struct Result {
    int status;
    std::string out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

const char kRanOut[] = "ran out; not done: ";
const char kNotSent[] = "not sent: --timeout ran out";

class Timeout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "--phase-ms", "20"})); }

    Result Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), LUMETRACTL_PATH);
        env.push_back("HORIX_DEVICE_DIR=" + sim.Dir());
        Result r;
        r.status = test::RunProgram(args, &r.out, &r.err, {}, env);
        return r;
    }
    Result Virtual(std::vector<std::string> args) { return Run(std::move(args), {"LUMETRA_CLOCK=virtual"}); }

    test::SimProcess sim;
};

TEST_F(Timeout, BoundsOverADayOrNotDurationsAreRefused) {
    for (const char* bound : {"0", "-1", "0s", "86401", "24.5h", "1441m", "2d", "abc", "5x", ""}) {
        const Result r = Run({"--timeout", bound, "--board", "0", "show"});
        EXPECT_EQ(r.status, 2) << bound << ": " << r.err;
        EXPECT_TRUE(Has(r.err, "--timeout must be more than 0 and at most a day")) << bound << ": " << r.err;
        EXPECT_TRUE(Has(r.err, "nothing sent")) << r.err;
        EXPECT_EQ(r.out, "") << bound;
    }
    // Taken: a day in any unit, before or after the subcommand; a command done in time is
    // untouched by it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--timeout", "86400", "--board", "0", "show", "unit"},
          {"--board", "0", "show", "unit", "--timeout", "24h"}, {"--timeout", "1440m", "show", "unit"},
          {"--timeout", "0.5", "show", "unit"}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << args[1] << ": " << r.err;
        EXPECT_TRUE(Has(r.out, "Unit Information")) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // "board update --timeout" stays the update's own bound.
    const Result r = Run({"--board", "0", "board", "update", "--timeout", "86401", "/dev/null", "/dev/null"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.err, "--timeout must be 1..86400 seconds")) << r.err;
}

TEST_F(Timeout, WatchEndsCleanlyAtTheBound) {
    // Refreshes at 0, 60 and 120 s; the wait for the one at 180 s is cut at 150 s.
    for (bool json : {false, true}) {
        std::vector<std::string> args{"--timeout", "150s", "--board", "0", "watch", "--interval", "60", "unit"};
        if (json) args.push_back("--json");
        const Result r = Virtual(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Has(r.err, std::string("lumetractl: --timeout 150s ") + kRanOut + "further refreshes")) << r.err;
        if (!json) {
            EXPECT_EQ(Count(r.out, "Unit Information"), 3u) << r.out;
            continue;
        }
        // One whole object a line, nothing cut off.
        std::istringstream lines(r.out);
        std::string line;
        int objects = 0;
        while (std::getline(lines, line)) {
            EXPECT_TRUE(nlohmann::json::parse(line).contains("unit")) << line;
            ++objects;
        }
        EXPECT_EQ(objects, 3) << r.out;
    }
}

TEST_F(Timeout, FollowingCommandsEndCleanlyAtTheBound) {
    const std::string csv = sim.Dir() + "/r.csv";
    const struct {
        std::vector<std::string> args;
        const char* notDone;
    } cases[] = {
        {{"--timeout", "10.5", "--serial", sim.SerialPath(), "record", "--csv", csv, "--interval", "1"},
         "further samples"},
        {{"--timeout", "5s", "--board", "0", "board", "events", "--follow"}, "further event polls"},
        {{"--timeout", "5s", "--board", "0", "board", "events", "--follow", "--json"}, "further event polls"},
    };
    for (const auto& c : cases) {
        const Result r = Virtual(c.args);
        EXPECT_EQ(r.status, 1) << c.args[4] << ": " << r.err;
        EXPECT_TRUE(Has(r.err, std::string(kRanOut) + c.notDone)) << r.err;
    }
    // The recording took its samples at 0..10 s and holds each of them whole.
    std::ifstream in(csv);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(Count(text, "\n"), 12u) << "a header and 11 samples\n" << text;
}

TEST_F(Timeout, NoCallStartsAfterTheBoundOnASilentModule) {
    // Every read of a silent module waits its own bound: a show would wait for each of them.
    // Past the command's bound the rest are not sent.
    sim.Ctl({"fault", "silent=on"});
    for (bool json : {false, true}) {
        std::vector<std::string> args{"--timeout", "5", "--serial", sim.SerialPath(), "show"};
        if (json) args.push_back("--json");
        const Result r = Virtual(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Has(r.err, "no reply")) << "the reads started in time ran to their end\n" << r.err;
        EXPECT_TRUE(Has(json ? r.out : r.err, kNotSent)) << r.out << r.err;
        EXPECT_TRUE(Has(r.err, std::string("lumetractl: --timeout 5 ") + kRanOut + "reads of the module")) << r.err;
        if (json) {
            // The calls not sent are failures like any other: the document keeps its schema.
            ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out;
            test::SchemaSet schemas{LUMETRA_SCHEMA_DIR};
            const auto problems = schemas.Validate("show.json", nlohmann::json::parse(r.out));
            EXPECT_TRUE(problems.empty()) << problems.front() << "\n" << r.out;
        }
    }
}

TEST_F(Timeout, TheBoundEndsTheWaitOfAReadAndOfTheOpen) {
    // A read of a silent serial module waits up to 2.1 s for its reply (asking again twice); the
    // open of a hung board waits the library's 10 s. The command's bound ends either wait; the
    // limit below is far under the call's own bound and far over the command's.
    struct Case {
        const char* what;
        std::vector<std::string> fault;
        std::vector<std::string> module;
        const char* notDone;
        double callBound;
    };
    const Case cases[] = {
        {"silent serial module", {"fault", "silent=on"}, {"--serial", sim.SerialPath()}, "reads of the module", 2.1},
        {"hung board", {"fault", "hang=on"}, {"--board", "0"}, "opening the module", 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool faultOn = false;
        sim.Ctl(c.fault, &faultOn);
        ASSERT_TRUE(faultOn);
        std::vector<std::string> args{"--timeout", "0.5"};
        args.insert(args.end(), c.module.begin(), c.module.end());
        args.insert(args.end(), {"show", "unit"});
        const auto start = std::chrono::steady_clock::now();
        const Result r = Run(args);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sim.Ctl({"clear"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_LT(seconds, c.callBound - 0.1) << r.err;
        EXPECT_TRUE(Has(r.err, std::string("lumetractl: --timeout 0.5 ") + kRanOut + c.notDone)) << r.err;
    }
}

TEST_F(Timeout, AnApplyCutShortPutsBackWhatItWrote) {
    const auto show = [&] {
        const Result r = Run({"--board", "0", "--json", "show", "unit", "module_info"});
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out);
    };
    const nlohmann::json before = show();
    const std::string file = sim.Dir() + "/changes.toml";
    std::ofstream(file) << "version = 1\n[unit]\npriority1 = 7\n[module_info]\nlocation = \"Hall 9\"\n";
    // The unit group is written; the wait for its read-back outlasts the bound: the apply stops
    // there and puts the unit group back, waiting and reading back in full.
    const Result r = Virtual({"--timeout", "30s", "--settle-ms", "600000", "--board", "0", "config", "apply", file,
                              "--unit-keys"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "restored to the values read before: unit")) << r.err;
    EXPECT_FALSE(Has(r.err, "NOT restored")) << r.err;
    EXPECT_TRUE(Has(r.err, kRanOut + std::string("the rest of config apply"))) << r.err;
    EXPECT_EQ(show(), before);
}

// Runs lumetractl with its standard output on a pipe; `atFirstLine` runs once it printed a line.
// Gives the status (or -1 when it did not end within `bound`) and the seconds it took.
int RunWatching(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::function<void()>& atFirstLine, std::chrono::seconds bound, std::string* err,
                double* seconds) {
    int out[2], errPipe[2];
    if (::pipe(out) != 0 || ::pipe(errPipe) != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(errPipe[0]);
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(errPipe[1]);
    bool told = false;
    std::string stdoutText;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() - start < bound) {
        if (::poll(fds, 2, 100) <= 0) continue;
        for (auto& f : fds) {
            if (f.fd < 0 || (f.revents & (POLLIN | POLLHUP)) == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(f.fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(f.fd);
                f.fd = -1;
                --open;
                continue;
            }
            (f.fd == out[0] ? stdoutText : *err).append(buf, static_cast<std::size_t>(n));
        }
        if (!told && stdoutText.find('\n') != std::string::npos) {
            atFirstLine();
            told = true;
        }
    }
    int status = 0;
    if (open > 0) ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (open > 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(Timeout, AHungBoardHoldsTheCommandOnlyForTheCallInFlight) {
    // The board hangs after the first refresh. Each call then waits its own bound (1.5 s here),
    // and the watch would go on opening the board again and waiting, without end; with the
    // command's bound it ends after the call in flight.
    std::string err;
    double seconds = 0;
    const int status = RunWatching(
        {LUMETRACTL_PATH, "--timeout", "1s", "--board", "0", "--json", "watch", "--interval", "0.1", "unit", "ethernet"},
        {"HORIX_DEVICE_DIR=" + sim.Dir(), "HORIX_REPLY_TIMEOUT_MS=1500"}, [&] { sim.Ctl({"fault", "hang=on"}); },
        std::chrono::seconds(30), &err, &seconds);
    sim.Ctl({"clear"});
    EXPECT_EQ(status, 1) << err;
    EXPECT_LT(seconds, 8.0) << err;
    EXPECT_TRUE(Has(err, std::string("lumetractl: --timeout 1s ") + kRanOut)) << err;
}

}  // namespace
}  // namespace lumetra
