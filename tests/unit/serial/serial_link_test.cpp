// SPDX-License-Identifier: MIT
// The serial link against a pseudo-terminal: open rules, line settings, reads and bounded writes.
#include "serial_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "clock.h"
#include "port_holder.h"
#include "pty_pair.h"

using lumetra::SerialLink;

namespace {

TEST(SerialLinkDevicePath, MapsPortNamesToDevices) {
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/ttyS1", "/dev/ttyS1"},
        {"\\\\.\\ttyS3", "/dev/ttyS3"},
        {"//./ttyACM0", "/dev/ttyACM0"},
        {"/run/horix/ttyHORIX0", "/run/horix/ttyHORIX0"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"\\\\.\\", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SerialLink::DevicePath(c.name), c.path) << c.name;
}

TEST(SerialLink, ClosedLinkIsANoOp) {
    SerialLink link;
    char buf[4];
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.Fd(), -1);
    EXPECT_EQ(link.Write("abc", 3), 0);
    EXPECT_EQ(link.QueuedInput(), 0);
    EXPECT_EQ(link.Read(buf, sizeof buf), 0);
    link.Close();
    link.Close();
}

TEST(SerialLink, FailedOpenLeavesNothingOpen) {
    char file[] = "/tmp/lumetra_not_a_tty_XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (const char* name : {static_cast<const char*>(file), "/dev/lumetra-no-such-port", "ttyLumetraMissing", ""}) {
        SerialLink link;
        EXPECT_FALSE(link.Open(name)) << name;
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.Fd(), -1);
    }
    ::unlink(file);
}

TEST(SerialLink, OpensRaw115200EightDataBits) {
    PtyPair pty;
    SerialLink link;
    ASSERT_TRUE(link.Open(pty.SlavePath()));
    termios tio{};
    ASSERT_EQ(::tcgetattr(link.Fd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B115200);
    EXPECT_EQ(::cfgetispeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);

    // Opening again keeps the same port.
    const int fd = link.Fd();
    EXPECT_TRUE(link.Open("/dev/lumetra-no-such-port"));
    EXPECT_EQ(link.Fd(), fd);
}

TEST(SerialLink, PortIsExclusiveAndGivenBackOnClose) {
    PtyPair pty;
    {
        SerialLink first;
        ASSERT_TRUE(first.Open(pty.SlavePath()));
        SerialLink second;
        EXPECT_FALSE(second.Open(pty.SlavePath()));
        EXPECT_FALSE(second.IsOpen());
        first.Close();
        EXPECT_FALSE(first.IsOpen());
        // The lock went with the close, so a later opener gets the port.
        EXPECT_TRUE(second.Open(pty.SlavePath()));
    }
    // And after the destructor closed it, too.
    SerialLink third;
    EXPECT_TRUE(third.Open(pty.SlavePath()));
}

// A client killed while it holds the port leaves nothing behind: the next one opens it. The
// test keeps its own descriptor of the terminal open, as an emulator playing the module does,
// so the terminal outlives the killed client (and with it any mode the client set on it).
TEST(SerialLink, KilledHolderLeavesThePortFree) {
    PtyPair pty;
    const int kept = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    lumetra::test::PortHolder holder;
    ASSERT_TRUE(holder.Start(pty.SlavePath()));

    SerialLink other;
    EXPECT_FALSE(other.Open(pty.SlavePath()));  // held by the child
    EXPECT_EQ(other.OpenError(), EBUSY);
    EXPECT_TRUE(holder.Kill());

    // Nothing of the killed client stays on the terminal: no exclusive mode, which would
    // refuse every later open but root's, and no lock.
    int exclusive = -1;
    ASSERT_EQ(::ioctl(kept, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_TRUE(other.Open(pty.SlavePath()));
    other.Close();
    ::close(kept);
}

TEST(SerialLink, BytesGoOutUntranslated) {
    PtyPair pty;
    SerialLink link;
    ASSERT_TRUE(link.Open(pty.SlavePath()));
    const std::string line("version,GET;3B\r\n\0\xff", 18);
    EXPECT_EQ(link.Write(line.data(), static_cast<int>(line.size())), static_cast<int>(line.size()));
    EXPECT_EQ(link.Write(line.data(), 0), 0);
    EXPECT_EQ(link.Write(line.data(), -1), 0);
    EXPECT_EQ(pty.Receive(line.size()), line);
}

TEST(SerialLink, ReadTakesOnlyWhatIsQueued) {
    PtyPair pty;
    SerialLink link;
    ASSERT_TRUE(link.Open(pty.SlavePath()));
    char buf[64];
    EXPECT_EQ(link.QueuedInput(), 0);
    EXPECT_EQ(link.Read(buf, sizeof buf), 0);  // returns at once with nothing queued

    pty.Send("abc\r\ndef");
    ASSERT_TRUE(PtyPair::WaitQueued(link.Fd(), 8));
    EXPECT_EQ(link.QueuedInput(), 8);
    ASSERT_EQ(link.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(link.QueuedInput(), 5);  // the rest stays queued
    ASSERT_EQ(link.Read(buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "\r\ndef");  // CR is not turned into LF
    EXPECT_EQ(link.Read(buf, 0), 0);
    EXPECT_EQ(link.Read(nullptr, 4), 0);
}

TEST(SerialLink, WriteThatCannotLeaveFailsAfterItsBound) {
    // Nobody reads the master: the output queue fills up and the write must fail after one
    // byte's bound, without hanging. Virtual time keeps the test instant.
    PtyPair pty;
    lumetra::VirtualClock clock;
    SerialLink link(clock);
    ASSERT_TRUE(link.Open(pty.SlavePath()));
    // Fill the output queue straight through the descriptor until the pty takes no more.
    const std::string block(4096, 'x');
    // The pty moves data between its buffers on a kernel worker, so room can reappear for a
    // moment after the first refusal: fill again until a settled queue takes nothing more.
    std::size_t filled = 0;
    for (bool tookMore = true; tookMore && filled < (1u << 24);) {
        tookMore = false;
        ssize_t n;
        while ((n = ::write(link.Fd(), block.data(), block.size())) > 0) {
            filled += static_cast<std::size_t>(n);
            tookMore = true;
        }
        ASSERT_EQ(errno, EAGAIN) << "output queue never filled";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Two more bytes: the first waits its whole bound, then the write gives up and says so.
    const auto start = clock.Now();
    EXPECT_EQ(link.Write("yz", 2), -1);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start);
    EXPECT_GE(waited.count(), 1000);
    EXPECT_LE(waited.count(), 1001);
    // A full queue is not a lost port: the link stays open.
    EXPECT_TRUE(link.IsOpen());
    EXPECT_FALSE(link.Lost());
}

TEST(SerialLink, PortThatFailsIsLostAndOpensAgainWhenBack) {
    // The far end going away (an unplugged adapter, the emulator gone) makes writes fail with
    // EIO and reads see a hang-up: either way the link is lost, at once.
    for (const bool byWrite : {true, false}) {
        PtyPair pty;
        lumetra::VirtualClock clock;
        SerialLink link(clock);
        ASSERT_TRUE(link.Open(pty.SlavePath()));
        pty.CloseMaster();
        char buf[8];
        if (byWrite)
            EXPECT_EQ(link.Write("abc", 3), -1);
        else
            EXPECT_EQ(link.Read(buf, sizeof buf), -1);
        EXPECT_EQ(clock.Elapsed().count(), 0);
        EXPECT_TRUE(link.Lost());
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.Write("abc", 3), 0);
        // The port is back (a new pseudo-terminal): Open takes it and the link is sound again.
        PtyPair again;
        ASSERT_TRUE(link.Open(again.SlavePath()));
        EXPECT_FALSE(link.Lost());
        EXPECT_EQ(link.Write("abc", 3), 3);
        EXPECT_EQ(again.Receive(3), "abc");
    }
}

TEST(SerialLink, OpenFailuresSayWhy) {
    PtyPair pty;
    SerialLink holder;
    ASSERT_TRUE(holder.Open(pty.SlavePath()));
    const std::pair<std::string, int> cases[] = {
        {"/nonexistent/ttyX", ENOENT},
        {"/dev/null", ENOTTY},
        {pty.SlavePath(), EBUSY},
    };
    for (const auto& [path, error] : cases) {
        SerialLink link;
        EXPECT_FALSE(link.Open(path)) << path;
        EXPECT_EQ(link.OpenError(), error) << path;
    }
}

}  // namespace
