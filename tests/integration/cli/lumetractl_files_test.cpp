// SPDX-License-Identifier: MIT
// lumetractl against horix-sim on what it writes and what it tells: settings files never
// written through what is not a regular file, output that cannot be written failing the
// command, reference priorities unsigned, a board that never answers not called back, and the
// question before a factory or board reset on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "json_schema.h"
#include "sim_process.h"
#include "terminal_child.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// One finished run: the exit status from test::RunProgram with the two output streams kept apart,
// so a test can tell a report on standard output from a complaint on standard error.
struct Result {
    int status;
    std::string out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the test and not as an exception.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Files : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so each gets its own simulator. A fatal failure
    // here keeps the test body from running without one.
    void SetUp() override { ASSERT_TRUE(sim.Start({"--serial", "--no-pacing", "--phase-ms", "20"})); }

    // Both lists are taken by value because they are changed here: the program's path goes in
    // front of the arguments and the simulator's directory is added to the environment.
    Result Run(std::vector<std::string> args, const std::string& input = {}, std::vector<std::string> env = {}) {
        args.insert(args.begin(), LUMETRACTL_PATH);
        env.push_back("HORIX_DEVICE_DIR=" + sim.Dir());
        Result r;
        r.status = test::RunProgram(args, &r.out, &r.err, input, env);
        return r;
    }
    // The same with standard output on a device that is always full.
    Result RunToFullDevice(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        // The "sh" after the script becomes $0, so "$@" starts at the program's path and keeps
        // each argument whole. With exec the status is lumetractl's own. Only standard output is
        // redirected; standard error still reaches the caller.
        std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$@\" > /dev/full", "sh", LUMETRACTL_PATH};
        shell.insert(shell.end(), args.begin(), args.end());
        env.push_back("HORIX_DEVICE_DIR=" + sim.Dir());
        Result r;
        r.status = test::RunProgram(shell, &r.out, &r.err, {}, env);
        return r;
    }
    std::string In(const std::string& name) const { return sim.Dir() + "/" + name; }
    // The module status (reset cause) as horix-sim has it.
    std::string ModuleStatus() const {
        // The leading space in the key keeps out a longer key that merely ends in "status=". The
        // value starts 8 characters on, the length of the key, and runs to the next space; if it
        // is last on the line, substr stops at the end. Without the key the result is empty, which
        // matches no value the tests expect.
        const std::string show = sim.CtlLine("show");
        const auto at = show.find(" status=");
        return at == std::string::npos ? "" : show.substr(at + 8, show.find(' ', at + 8) - at - 8);
    }

    test::SimProcess sim;
    test::SchemaSet schemas{LUMETRA_SCHEMA_DIR};
};

// Each case plants one kind of file, tries to save over it and then checks the refusal and that
// the planted thing is still what it was. The last part turns to a save that must succeed next to
// a planted link.
TEST_F(Files, ConfigSaveWritesNothingThroughWhatIsNotARegularFile) {
    // Both links below point here, so any write that follows one shows as changed content. The
    // temporary stream is closed at the end of this statement, before lumetractl runs.
    std::ofstream(In("victim")) << "victim\n";
    struct Case {
        const char* kind;
        const char* said;
        std::function<std::string()> plant;  // the path to save to, made here
        // Gets the path that plant returned, after the save was tried.
        std::function<void(const std::string&)> unchanged;
    } cases[] = {
        {"FIFO", "it is a FIFO, not a regular file",
         [&] {
             // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not
             // compile in a lambda that returns a string.
             EXPECT_EQ(::mkfifo(In("fifo.toml").c_str(), 0600), 0);
             return In("fifo.toml");
         },
         [](const std::string& p) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(p))); }},
        {"device node", "it is a character device, not a regular file",
         [&] {
             // As root a null device of our own, so that a fault could never replace the
             // system's; other users cannot replace /dev/null at all.
             if (::geteuid() != 0) return std::string("/dev/null");
             EXPECT_EQ(::mknod(In("null.toml").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
             return In("null.toml");
         },
         [](const std::string& p) { EXPECT_TRUE(fs::is_character_file(fs::symlink_status(p))) << p; }},
        {"symbolic link", "it is a symbolic link, not a regular file",
         [&] {
             EXPECT_EQ(::symlink(In("victim").c_str(), In("link.toml").c_str()), 0);
             return In("link.toml");
         },
         [&](const std::string& p) {
             // symlink_status looks at the link itself and not at its target. The two checks catch
             // different faults: a link replaced by a regular file, and a link written through.
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p)));
             EXPECT_EQ(ReadAll(In("victim")), "victim\n");
         }},
        {"directory", "it is a directory, not a regular file",
         [&] {
             fs::create_directory(In("dir.toml"));
             // The directory must also stay empty afterwards: nothing may be left inside it, a
             // temporary included.
             return In("dir.toml");
         },
         [](const std::string& p) { EXPECT_TRUE(fs::is_empty(p)); }},
    };
    for (const Case& c : cases) {
        const std::string path = c.plant();
        const Result r = Run({"--board", "0", "config", "save", path});
        EXPECT_EQ(r.status, 1) << c.kind << ": " << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "cannot write " + path + ": " + c.said)) << c.kind << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.kind << ": " << r.out;
        c.unchanged(path);
    }
    // An old writer's fixed temporary name, planted as a link: never followed.
    ASSERT_EQ(::symlink(In("victim").c_str(), In("site.toml.part").c_str()), 0);
    // The target itself does not exist yet, so this save has to succeed in spite of the link
    // beside it.
    const Result saved = Run({"--board", "0", "config", "save", In("site.toml")});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(ReadAll(In("victim")), "victim\n");
    EXPECT_TRUE(Has(ReadAll(In("site.toml")), "[unit]"));
    // Covers the refused saves as well as the good one, since they all worked in this directory.
    for (const auto& e : fs::directory_iterator(sim.Dir()))
        EXPECT_FALSE(Has(e.path().filename().string(), ".tmp-")) << "a temporary left: " << e.path();
}

TEST_F(Files, ConfigSaveKeepsTheModeAndGivesANewFileToItsOwner) {
    const std::string path = In("site.toml");
    // Pinned so that the expected mode does not depend on who runs the tests. Under 022 a file
    // created with 0666 would come out as 0644, so the 0600 expected below cannot come from the
    // mask alone.
    const mode_t umaskBefore = ::umask(022);  // the program inherits it
    Result r = Run({"--board", "0", "config", "save", path});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 07777 drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a new settings file is the owner's alone";
    // 0640 differs from the 0600 of a new file and from the 0644 that the mask would give, so a
    // kept mode cannot be mistaken for a fresh one.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Truncating keeps the file and its mode and changes only the content; finding "[unit]" later
    // proves that the save replaced it.
    std::ofstream(path, std::ios::trunc) << "old\n";
    r = Run({"--board", "0", "config", "save", path});
    ::umask(umaskBefore);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "a replaced file keeps its mode";
    EXPECT_TRUE(Has(ReadAll(path), "[unit]"));
    // "-" and no name are standard output, and nothing named "-" is made.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--board", "0", "config", "save", "-"}, {"--board", "0", "config", "save"}}) {
        r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "[unit]")) << r.out;
    }
    EXPECT_FALSE(fs::exists("-"));
}

TEST_F(Files, OutputThatCannotBeWrittenFailsTheCommand) {
    const std::string csv = In("trend.csv");
    {
        // The inner block closes the stream, so the rows are on disk before analyze reads them.
        // For i = 3 the row is "2024-05-01T12:00:03Z,3,900,1,8"; the single digit after the 0
        // allows at most ten rows.
        std::ofstream out(csv);
        out << "time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state\n";
        for (int i = 0; i < 5; ++i) out << "2024-05-01T12:00:0" << i << "Z," << i << ",900,1,8\n";
    }
    const std::string settings = In("site.toml");
    // Made while output still works, so that config diff below has a proper file to compare and
    // can fail only on its output.
    ASSERT_EQ(Run({"--board", "0", "config", "save", settings}).status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"--board", "0", "show"},
        {"--board", "0", "show", "unit", "--json"},
        {"--board", "0", "watch", "unit", "--count", "2", "--interval", "0.1"},
        {"--board", "0", "watch", "unit", "--interval", "0.1", "--json"},  // never ends unless it fails
        {"--board", "0", "board", "status"},
        {"--board", "0", "board", "refs", "--json"},
        {"--board", "0", "board", "events", "--follow", "--count", "3"},
        {"--board", "0", "config", "diff", settings},
        {"--board", "0", "config", "save", "-"},
        {"analyze", csv},
        {"ports"},
        {"--help"},
    };
    for (const auto& args : commands) {
        std::string name;
        for (const auto& a : args) name += a + " ";
        const Result r = RunToFullDevice(args, {"LUMETRA_CLOCK=virtual"});
        EXPECT_EQ(r.status, 1) << name << "\n" << r.err;
        // Writes to /dev/full fail with ENOSPC; taking the text from strerror keeps the expected
        // message in step with the C library.
        EXPECT_TRUE(Has(r.err, std::string("lumetractl: cannot write standard output: ") + std::strerror(ENOSPC)))
            << name << "\n" << r.err;
    }
}

// A day is 24 * 60 * 60 = 86400 seconds. The cases lie just above it (86400.5, 86401, and 25h =
// 90000 s) or, with 1e300, far beyond the range of any integer type, where a converted value could
// no longer be compared.
TEST_F(Files, WaitsOverADayAreRefusedWithTheirBound) {
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"--board", "0", "watch", "--interval", "86400.5"}, "--interval must be 0.1..86400 seconds"},
        {{"--board", "0", "watch", "--interval", "1e300"}, "--interval must be 0.1..86400 seconds"},
        {{"--serial", "x", "record", "--csv", "r.csv", "--interval", "1e300"}, "--interval must be more than 0 and at most 86400 seconds"},
        {{"--serial", "x", "record", "--csv", "r.csv", "--duration", "25h"}, "--duration must be more than 0 and at most a day"},
        {{"--board", "0", "board", "update", "--timeout", "86401", "/dev/null", "/dev/null"}, "--timeout must be 1..86400 seconds"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        // Status 2 marks a refused command line, apart from the 1 of a command that failed. The
        // label needs at least four arguments in each case.
        EXPECT_EQ(r.status, 2) << c.args[3] << ": " << r.err;
        // The serial device "x" is only a placeholder, so getting the message about the bound
        // shows that the value is checked before the port matters.
        EXPECT_TRUE(Has(r.err, c.said)) << r.err;
        EXPECT_TRUE(Has(r.err, "nothing sent")) << r.err;
    }
    // The refused record commands must not have created their output file either.
    EXPECT_FALSE(fs::exists("r.csv"));
}

TEST_F(Files, ReferencePrioritiesAreUnsigned) {
    // 3000000000 is above 2147483647, the largest signed 32-bit value; read as signed it would
    // show as -1294967296, and 4294967295 below as -1.
    Result r = Run({"--board", "0", "board", "refs", "add", "GPS", "PPS", "3000000000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "| EN  | 3000000000 | GPS  | PPS")) << r.out;
    r = Run({"--board", "0", "board", "refs", "add", "PTP", "PTP", "4294967295"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run({"--board", "0", "board", "refs"});
    EXPECT_TRUE(Has(r.out, "| 3000000000 |")) << r.out;
    EXPECT_TRUE(Has(r.out, "| 4294967295 |")) << r.out;
    // Looks for a minus sign anywhere in the output, so a table layout that drew its rules or
    // empty cells with "-" would fail here too.
    EXPECT_FALSE(Has(r.out, "-")) << r.out;
    r = Run({"--board", "0", "board", "refs", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    std::vector<unsigned long long> priorities;
    // A negative number in the document would not slip through: -1 converts to
    // 18446744073709551615, which is neither of the values looked for.
    for (const auto& e : doc["entries"]) priorities.push_back(e["priority"].get<unsigned long long>());
    EXPECT_NE(std::find(priorities.begin(), priorities.end(), 3000000000ULL), priorities.end()) << r.out;
    EXPECT_NE(std::find(priorities.begin(), priorities.end(), 4294967295ULL), priorities.end()) << r.out;
    EXPECT_TRUE(schemas.Validate("board_refs.json", doc).empty());
}

// A board endpoint that takes every connection and answers the board properties call that
// opening a board makes, but never a get or a set: a board that opens and does not answer.
// (horix-sim's hang fault stalls the properties call too, so that the open itself fails.)
class MuteBoard {
public:
    // The thread starts last, in the constructor's body, when the listener and the stop pipe are
    // ready and all members are initialised, answered_ included although it is declared after
    // thread_.
    MuteBoard() {
        char pattern[] = "/tmp/lumetra-mute-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = dir_ + "/horixpci0";
        // The path has 24 + 10 = 34 characters and fits sun_path; the zeroed structure supplies
        // the terminating null.
        std::copy(path.begin(), path.end(), a.sun_path);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0) return;
        // Serve polls without a time limit, so the destructor needs this pipe to wake it.
        if (::pipe2(stop_, O_CLOEXEC) != 0) return;
        thread_ = std::thread([this] { Serve(); });
    }
    // The thread is joined before the descriptors are closed, because Serve still polls them until
    // then. After a constructor that gave up early there is no thread to join, and descriptors
    // still at -1 are passed over.
    ~MuteBoard() {
        if (thread_.joinable()) {
            // The thread ends on this byte; without it the join would wait for ever.
            if (::write(stop_[1], "x", 1) != 1) std::abort();
            thread_.join();
        }
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0) ::close(fd);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    const std::string& Dir() const { return dir_; }
    // Read by the test while Serve counts on its own thread, hence the atomic.
    int PropertiesAnswered() const { return answered_; }

private:
    // One thread serves all connections. Each client has its own buffer in pending, as a read may
    // bring part of a frame or several at once.
    void Serve() {
        std::vector<int> clients;
        std::map<int, std::string> pending;
        for (;;) {
            // Rebuilt each round with fixed places: 0 is the stop pipe, 1 the listener, and from 2
            // on the clients. A client accepted in this round is polled from the next one.
            std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (int c : clients) fds.push_back({c, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents != 0) break;
            if (fds[1].revents & POLLIN) clients.push_back(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
            // Walks the poll list and not clients, so that a client can be erased from clients
            // inside the loop.
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                const int c = fds[i].fd;
                char buf[4096];
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) {
                    ::close(c);
                    clients.erase(std::find(clients.begin(), clients.end(), c));
                    // The system hands out closed descriptor numbers again; leftover bytes would
                    // otherwise be taken for the start of a new connection's first frame.
                    pending.erase(c);
                    continue;
                }
                std::string& in = pending[c];
                in.append(buf, static_cast<std::size_t>(n));
                // Whole frames: code and length (little-endian), then the body.
                while (in.size() >= 8) {
                    // Each byte goes through unsigned char first, as a signed char of 0x81 would
                    // widen to 0xFFFFFF81 and spoil the upper bytes. The bytes 7C 20 81 80 give
                    // 0x8081207C.
                    const auto word = [&](std::size_t at) {
                        return static_cast<std::uint32_t>(static_cast<unsigned char>(in[at])) |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + 1])) << 8 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + 2])) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + 3])) << 24;
                    };
                    const std::uint32_t code = word(0), length = word(4);
                    // A frame with a 4-byte body needs 12 bytes; with fewer, what has come stays
                    // in the buffer until the next read completes it.
                    if (in.size() < 8 + length) break;
                    const std::string body = in.substr(8, length);
                    in.erase(0, 8 + length);
                    if (code == 0x8081207Cu) {  // board properties: answered
                        // The explicit 8 is needed because the literal starts with a null and
                        // would otherwise make an empty string. The header has the same layout as
                        // a request: a zero word, then the length 4 in little-endian order. The
                        // request's body goes back unchanged, so the header fits a body of 4
                        // bytes.
                        const std::string reply = std::string("\0\0\0\0\4\0\0\0", 8) + body;
                        // Only a reply written whole is counted, since the test takes the count as
                        // the number of times the board was opened.
                        if (::write(c, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size())) ++answered_;
                    } else if (code == 0x80812064u) {  // release: answered, so that a close is quick
                        if (::write(c, std::string(8, '\0').data(), 8) != 8) continue;
                    }
                    // get and set: never answered
                }
            }
        }
        for (int c : clients) ::close(c);
    }

    std::string dir_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<int> answered_{0};
};

TEST_F(Files, ABoardThatOpensButNeverAnswersIsNotCalledBack) {
    MuteBoard mute;
    ASSERT_FALSE(mute.Dir().empty());
    // Every call waits out a short reply bound; each poll opens the board again (it answers
    // the open) and gets no answer.
    const std::vector<std::string> env = {"HORIX_DEVICE_DIR=" + mute.Dir(), "HORIX_REPLY_TIMEOUT_MS=200",
                                          "LUMETRA_CLOCK=virtual"};
    // Like Run, but the environment points at the mute board's directory instead of the
    // simulator's.
    const auto follow = [&](std::vector<std::string> args) {
        args.insert(args.begin(), LUMETRACTL_PATH);
        Result r;
        r.status = test::RunProgram(args, &r.out, &r.err, {}, env);
        return r;
    };
    Result r = follow({"--board", "0", "board", "events", "--follow", "--count", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A program that kept its first connection would be answered only once and fail here.
    EXPECT_GE(mute.PropertiesAnswered(), 3) << "the board was opened again at every poll";
    EXPECT_FALSE(Has(r.err, "back")) << r.err;
    // Three polls, one message: the same state is not reported again at each poll.
    EXPECT_EQ(Count(r.err, "lumetractl: board connection opened again, but the board does not answer"), 1u) << r.err;
    r = follow({"--board", "0", "--json", "board", "events", "--follow", "--count", "3"});
    // With --json the notice about the connection comes as a line on standard output, so that
    // stream is searched here instead of standard error.
    EXPECT_FALSE(Has(r.out, "back")) << r.out;
    EXPECT_TRUE(Has(r.out, "\"connection\":\"Board connection opened again, but the board does not answer")) << r.out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Each line has to be a complete JSON document by itself. accept comes first because parse
        // throws on malformed text.
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        const auto problems = schemas.Validate("board_events_line.json", nlohmann::json::parse(line));
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(problems.empty()) << problems.front() << "\n" << line;
    }
    // watch says the same of the connection it opens again.
    r = follow({"--board", "0", "watch", "unit", "--count", "3", "--interval", "0.1"});
    // Unlike board events --follow, which ended with 0 on the same board, watch ends with 1 when
    // it got no reading.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(Has(r.out, "back")) << r.out;
    EXPECT_TRUE(Has(r.out, "! Board connection opened again, but it does not answer")) << r.out;
    r = follow({"--board", "0", "--json", "watch", "unit", "--count", "3", "--interval", "0.1"});
    EXPECT_FALSE(Has(r.out, "back")) << r.out;
    EXPECT_TRUE(Has(r.out, "\"connection\":\"Board connection opened again, but it does not answer\"")) << r.out;
    std::istringstream watched(r.out);
    for (std::string line; std::getline(watched, line);) {
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        const auto problems = schemas.Validate("watch.json", nlohmann::json::parse(line));
        EXPECT_TRUE(problems.empty()) << problems.front() << "\n" << line;
    }
}

// Runs lumetractl on a pseudo-terminal as its standard input, output and error; answers
// `answer` (when not empty) to its question and returns everything it printed and how it ended.
struct TerminalRun {
    // Standard output and error arrive mixed, as both go to the one terminal.
    std::string seen;
    // Stays -1 if the program could not be started, and is -1 as well if a signal ended it; no
    // case expects that value.
    int status = -1;
};
TerminalRun OnTerminal(const std::string& dir, const std::vector<std::string>& args, const std::string& answer) {
    TerminalRun run;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    // The parent gives up its own copy of the slave side right after the start. While it held one,
    // the terminal would not hang up when the program ends, and the loop below would run to its
    // bound.
    const pid_t pid = test::StartOnTerminal(master, slave, dir, args, true);
    if (pid < 0) return run;
    ::close(slave);
    // With no answer to give, nothing is ever typed; a program that asks all the same waits until
    // the bound and is killed.
    bool answered = answer.empty();
    // Bounded: a program that neither asks nor ends fails the test.
    for (int rounds = 0; rounds < 300; ++rounds) {
        // Searches all the text so far, because the question may arrive split over two reads.
        if (!answered && Has(run.seen, "[y/N] ")) {
            const std::string line = answer + "\n";
            EXPECT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            answered = true;
        }
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(master, buf, sizeof buf);
        // On Linux, reading the master fails with EIO once the last slave descriptor is closed, so
        // an error here is the normal end.
        if (n <= 0) break;  // the program ended: the terminal hung up
        run.seen.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(master);
    return run;
}

// Each case checks three things: the exit status, what the terminal showed, and the reset cause in
// the simulator, which tells whether a reset really took place.
TEST_F(Files, FactoryAndBoardResetAskAtATerminal) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* answer;  // "" when no question is expected
        int status;
        const char* moduleStatus;  // the reset cause afterwards: 5 software reset, 2 board reset, 0 none
    } cases[] = {
        {"factory reset declined", {"--board", "0", "reset", "factory"}, "n", 1, "0"},
        {"factory reset, answer empty", {"--serial", "", "reset", "factory"}, "", 1, "0"},
        {"factory reset confirmed", {"--board", "0", "reset", "factory"}, "yes", 0, "5"},
        {"factory reset with --yes", {"--board", "0", "reset", "factory", "--yes"}, "", 0, "5"},
        {"a hot reset is not asked", {"--board", "0", "reset", "hot"}, "", 0, "5"},
        {"board reset declined", {"--board", "0", "board", "reset"}, "N", 1, "0"},
        {"board reset confirmed", {"--board", "0", "board", "reset"}, "y", 0, "2"},
        {"board reset with --yes", {"--board", "0", "board", "reset", "--yes"}, "", 0, "2"},
    };
    // A copy, because the serial case below fills in its port and its answer.
    for (Case c : cases) {
        // The empty argument marks the serial case: the port's path is known only once the
        // simulator runs, so the table cannot hold it.
        if (c.args[1].empty()) {
            // An empty answer on the serial line: the default is No.
            c.args[1] = sim.SerialPath();
            // A blank and not "", since an empty answer means that no question is expected, both
            // to asks and to OnTerminal. The program reads a space and a newline.
            c.answer = " ";
        }
        // Sets the reset cause back to 0, so that the 5 or 2 left by the case before cannot pass
        // for the result of this one. rfind from position 0 tests that the reply begins with "OK".
        ASSERT_EQ(sim.CtlLine("status 0").rfind("OK", 0), 0u);
        const bool asks = *c.answer != '\0';
        const TerminalRun run = OnTerminal(sim.Dir(), c.args, c.answer);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.seen;
        EXPECT_EQ(Has(run.seen, "Go on? [y/N]"), asks) << c.what << "\n" << run.seen;
        if (asks) {
            // The expected wording is chosen by the case's label, so the label of a factory reset
            // that asks has to contain "factory".
            const bool factory = Has(c.what, "factory");
            EXPECT_TRUE(Has(run.seen, factory ? "Factory reset of the PTP module at " : "Reset of board 0: the board restarts"))
                << c.what << "\n" << run.seen;
            EXPECT_TRUE(Has(run.seen, factory ? "every setting goes back to its factory value" : "until it is back"))
                << c.what << "\n" << run.seen;
        }
        // In this table a status other than 0 means a reset that was not confirmed.
        if (c.status != 0) {
            EXPECT_TRUE(Has(run.seen, "not confirmed; nothing sent")) << c.what << "\n" << run.seen;
        }
        EXPECT_EQ(ModuleStatus(), c.moduleStatus) << c.what << "\n" << run.seen;
    }
    // Without a terminal nothing is asked: scripts act as before.
    ASSERT_EQ(sim.CtlLine("status 0").rfind("OK", 0), 0u);
    // The "n" is there to be ignored: had it been read as an answer, the command would have ended
    // with 1 and the reset cause stayed 0.
    const Result r = Run({"--board", "0", "reset", "factory"}, "n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Has(r.err, "[y/N]")) << r.err;
    EXPECT_EQ(ModuleStatus(), "5");
}

}  // namespace
}  // namespace lumetra
