// SPDX-License-Identifier: MIT
// The emulator as a well-behaved peer under hostile conditions: paths it did not make, too few
// descriptors, clients that never read, and the serial line's own pace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "board_handle.h"
#include "horix_endpoint_proto.h"
#include "line_framing.h"
#include "line_pace.h"

namespace {

namespace ep = horix::endpoint;
namespace fs = std::filesystem;

// A fresh empty dir, removed at the end of the scope.
struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/lumetra-peer.XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

int Connect(const std::string& path, bool nonBlocking) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Asks for the board properties on an open connection; true when the answer came, within 10 s.
bool PropertiesAnswered(int fd) {
    uint8_t frame[12] = {};
    ep::store_le32(frame, ep::kIoctlBoardProps);
    ep::store_le32(frame + 4, ep::kBoardPropsLength);
    if (::send(fd, frame, sizeof frame, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof frame)) return false;
    uint8_t reply[12];
    size_t got = 0;
    while (got < sizeof reply) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return false;
        ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return ep::load_le32(reply) == 0 && ep::load_le32(reply + 4) == ep::kBoardPropsLength;
}

// User and system CPU time of a process so far, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends with the last ')': state is field 3, utime 14.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(SimPeer, PathsItDidNotMakeAreNeverRemovedOrChanged) {
    struct Case {
        const char* name;
        bool link;  // a symbolic link to a file of the user's; else a regular file
        std::vector<std::string> args;
        const char* why;
    };
    const Case cases[] = {
        {"ttyHORIX0", false, {"--serial"}, "exists and is not a link"},
        {"ttyHORIX0", true, {"--serial"}, "no emulator made"},
        {"horixpci0", false, {}, "is not a socket"},
        {"horix-sim.ctl", false, {}, "is not a socket"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.path + "/" + c.name;
        const std::string userFile = dir.path + "/user.txt";
        std::ofstream(userFile) << "the user's own data\n";
        if (c.link)
            ASSERT_EQ(0, ::symlink(userFile.c_str(), path.c_str()));
        else
            std::ofstream(path) << "the user's own data\n";
        std::vector<std::string> args = {"--dir", dir.path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(1, RunSimToEnd(args, &err)) << c.name;
        EXPECT_NE(std::string::npos, err.find(c.why)) << err;

        struct stat st {};
        ASSERT_EQ(0, ::lstat(path.c_str(), &st)) << c.name << " was removed";
        EXPECT_EQ(c.link, S_ISLNK(st.st_mode)) << c.name;
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ("the user's own data", line) << c.name;
        // What the emulator did create before it gave up is removed again.
        if (std::string(c.name) != "horix-sim.ctl") {
            EXPECT_FALSE(fs::exists(dir.path + "/horix-sim.ctl")) << c.name;
        }
    }
}

TEST(SimPeer, OutOfDescriptorsItPausesInsteadOfSpinningAndKeepsServing) {
    SimProcess sim;
    sim.SetDescriptorLimit(40);
    ASSERT_TRUE(sim.Start({}));
    const std::string board = sim.Dir() + "/horixpci0";
    const int kept = Connect(board, false);
    ASSERT_GE(kept, 0);
    ASSERT_TRUE(PropertiesAnswered(kept));

    // Idle clients until the emulator runs out of descriptors and its backlog is full; then
    // one on the control socket, whose accept fails the same way.
    // A refused connect means a full backlog: the emulator may still be taking the clients in,
    // so it counts as full only once it stays so for a while.
    std::vector<int> idle;
    for (int refused = 0; refused < 25 && idle.size() < 200;) {
        int fd = Connect(board, true);
        if (fd >= 0) {
            idle.push_back(fd);
            refused = 0;
        } else {
            ++refused;
            ::poll(nullptr, 0, 20);
        }
    }
    ASSERT_LT(idle.size(), 200u) << "the descriptor limit did not bite";
    int ctl = Connect(sim.Dir() + "/horix-sim.ctl", true);

    // A loop that retries at once burns a whole core and logs a line per try; a paused one
    // hardly runs at all.
    const double cpuBefore = CpuSeconds(sim.Pid());
    const auto start = std::chrono::steady_clock::now();
    ::poll(nullptr, 0, 1500);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds(sim.Pid()) - cpuBefore;
    EXPECT_LT(cpu, 0.1 * wall) << "cpu " << cpu << " s in " << wall << " s";
    const std::string log = sim.Errors();
    // One line per five seconds at most, with the count of failures since the last.
    EXPECT_LE(CountOf(log, "board 0: accept failed"), 2u) << log.substr(0, 2000);
    EXPECT_LE(CountOf(log, "control: accept failed"), 2u) << log.substr(0, 2000);
    EXPECT_NE(std::string::npos, log.find("accept failed")) << "the trouble was not told";

    // The client connected before keeps being served.
    EXPECT_TRUE(PropertiesAnswered(kept));

    // Once descriptors are free again, new clients get in.
    for (int fd : idle) ::close(fd);
    if (ctl >= 0) ::close(ctl);
    bool served = false;
    for (int i = 0; i < 100 && !served; ++i) {
        int fd = Connect(board, false);
        served = fd >= 0 && PropertiesAnswered(fd);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(served);
    ::close(kept);
    EXPECT_EQ(0, sim.Stop());
}

TEST(SimPeer, StopsOnSigtermWhileAClientDoesNotReadItsReplies) {
    SimProcess sim{{}};
    ASSERT_TRUE(sim.Running());
    const int fd = Connect(sim.Dir() + "/horixpci0", true);
    ASSERT_GE(fd, 0);
    // Get requests whose replies are as long as the requests; the client never reads them, so
    // the emulator's sends fill the socket and then have to wait.
    const uint32_t outMax = ep::kMaxFrameLength - ep::kBlockHeaderSize;
    std::vector<uint8_t> frame(8 + ep::kMaxFrameLength, 0);
    ep::store_le32(frame.data(), ep::kIoctlGet);
    ep::store_le32(frame.data() + 4, ep::kMaxFrameLength);
    ep::store_le32(frame.data() + 8 + ep::kBlockOutMax, outMax);
    size_t sent = 0;
    for (int idleRounds = 0; idleRounds < 20;) {
        ssize_t n = ::send(fd, frame.data() + sent % frame.size(), frame.size() - sent % frame.size(),
                           MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            idleRounds = 0;
            continue;
        }
        // Full both ways once the emulator stops taking requests; wait a little for room.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) == 0) ++idleRounds;
    }
    ASSERT_GT(sent, frame.size()) << "the emulator never got a whole request";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, sim.Stop(5));
    std::printf("stopped after %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ::close(fd);
}

// The serial line's pace in virtual time: what may leave when.
TEST(LinePace, RequestsCrossBeforeAnswersAndRepliesLeaveAtWirePace) {
    using horixsim::LinePace;
    constexpr int64_t b = horixsim::kByteNs115200;
    LinePace line(b);
    // 18 request bytes read at t=1000: the last has crossed 18 byte times later.
    const int64_t start = line.Receive(1000, 18);
    EXPECT_EQ(1000, start);
    EXPECT_EQ(1000 + 18 * b, line.ReceivedAt(start, 17));
    // Bytes read while the line still carries earlier ones queue behind them.
    EXPECT_EQ(1000 + 18 * b, line.Receive(2000, 4));

    const int64_t answerAt = line.ReceivedAt(start, 17);
    line.Queue("REPLY\r\n", answerAt);
    line.Queue("TOD\r\n", answerAt);  // the second line waits for the first
    struct Step {
        int64_t at;
        std::string due;
    };
    const Step steps[] = {
        {answerAt, ""},                  // nothing has crossed at the start
        {answerAt + b - 1, ""},
        {answerAt + b, "R"},             // one byte time: one byte
        {answerAt + 3 * b + b / 2, "EP"},
        {answerAt + 100 * b, "LY\r\n"},  // at most the rest of the first line
        {answerAt + 100 * b, "TOD\r\n"},
        {answerAt + 200 * b, ""},
    };
    for (const Step& s : steps) {
        const std::string due(line.Due(s.at));
        EXPECT_EQ(s.due, due) << "at " << s.at - answerAt;
        line.Sent(due.size());
    }
    EXPECT_TRUE(line.Idle());

    LinePace fast(0);
    EXPECT_EQ(5, fast.Receive(5, 100));
    EXPECT_EQ(5, fast.ReceivedAt(5, 99));
    fast.Queue("ALL AT ONCE", 5);
    EXPECT_EQ("ALL AT ONCE", std::string(fast.Due(5)));
}

TEST(SimPeer, APacedGetTakesAtLeastTheWireTimeOfItsRequestAndReply) {
    SimProcess sim{{"--serial", "--boards", "0"}};
    ASSERT_TRUE(sim.Running());
    const int fd = ::open(sim.SerialPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(0, ::tcgetattr(fd, &tio));
    ::cfmakeraw(&tio);
    ASSERT_EQ(0, ::tcsetattr(fd, TCSANOW, &tio));

    const std::string request = lumetra::FrameLine("ethernet_itf,GET");
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(static_cast<ssize_t>(request.size()), ::write(fd, request.data(), request.size()));
        // Reads up to the end of the reply line; a time report may come in between.
        std::string got, reply;
        while (reply.empty()) {
            pollfd p{fd, POLLIN, 0};
            ASSERT_GT(::poll(&p, 1, 5000), 0) << "no reply";
            char buf[256];
            ssize_t n = ::read(fd, buf, sizeof buf);
            ASSERT_GT(n, 0);
            got.append(buf, static_cast<size_t>(n));
            for (size_t end; reply.empty() && (end = got.find("\r\n")) != std::string::npos;) {
                std::string line = got.substr(0, end + 2);
                got.erase(0, end + 2);
                if (line.rfind("ethernet_itf,REP", 0) == 0) reply = line;
            }
        }
        const auto took = std::chrono::steady_clock::now() - start;
        // The floor: both lines' bytes, ten bit times each at 115200 baud.
        const auto wire = std::chrono::nanoseconds(horixsim::kByteNs115200) *
                          static_cast<int64_t>(request.size() + reply.size());
        EXPECT_GE(took, wire) << "reply after "
                              << std::chrono::duration_cast<std::chrono::microseconds>(took).count()
                              << " us, wire time "
                              << std::chrono::duration_cast<std::chrono::microseconds>(wire).count() << " us";
    }
    ::close(fd);
}

}  // namespace
