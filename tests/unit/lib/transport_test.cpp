// SPDX-License-Identifier: MIT
// Opening, closing and device control requests over the endpoint, including every fault path.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "clock.h"
#include "fake_endpoint.h"
#include "horix.h"
#include "horix_endpoint_proto.h"
#include "horix_transport.h"

namespace {

using namespace horix_test;
namespace ep = horix::endpoint;
using std::chrono::milliseconds;

// Runs the C calls for open, close, get, set and wait against a fake endpoint, which answers from
// pushed scripts and records each request as a frame. Tests compare return codes, output buffers,
// standard error and those frames. Timeouts run on a virtual clock that is installed for the whole
// transport, not for one handle, so it must be put in place before the call that waits. The reply
// bound can come from the environment. Teardown puts these settings back for the next test.
class TransportTest : public testing::Test {
protected:
    // The diagnostics these tests look for are written only when asked for.
    void SetUp() override { ::setenv("HORIX_DEBUG", "1", 1); }
    void TearDown() override {
        // The transport holds a pointer to this fixture's clock, so it has to be cleared before
        // the fixture and its clock are destroyed.
        horix::SetTransportClock(nullptr);
        horix::SetReplyBound(milliseconds(0));
        ::unsetenv(horix::kReplyBoundEnv);
        ::unsetenv("HORIX_DEBUG");
    }
    // A failed open is recorded without stopping the test, so the caller may get null back.
    HORIX_BoardObj* Open() {
        HORIX_BoardObj* b = nullptr;
        EXPECT_EQ(HORIX_open(&b, "\\\\.\\horixpci0"), 0);
        return b;
    }
    // The clock is virtual from here on: a silent endpoint times out at once.
    void UseVirtualClock() { horix::SetTransportClock(&clock_); }

    FakeEndpoint endpoint_;
    lumetra::VirtualClock clock_;
};

TEST_F(TransportTest, OpenReadsThePropertiesWord) {
    endpoint_.SetProps(0x12345678);
    const char* names[] = {"\\\\.\\horixpci0", "horixpci0", "//./horixpci0", "\\\\.\\\\\\.\\horixpci0"};
    for (const char* name : names) {
        HORIX_BoardObj* b = nullptr;
        ASSERT_EQ(HORIX_open(&b, name), 0) << name;
        ASSERT_NE(b, nullptr);
        // The properties word is split in halves: 0x12345678 gives 0x1234 as the high part and
        // 0x5678 as the low one.
        EXPECT_EQ(b->propsHigh, 0x1234);
        EXPECT_EQ(b->propsLow, 0x5678);
        // The newest frame is the properties query only as long as nothing else is sent between
        // open and this line.
        const Frame props = endpoint_.Frames().back();
        EXPECT_EQ(props.code, ep::kIoctlBoardProps);
        EXPECT_EQ(props.buf.size(), 4u);
        EXPECT_EQ(HORIX_close(b), 0);
        const Frame release = endpoint_.Frames().back();
        EXPECT_EQ(release.code, ep::kIoctlRelease);
        EXPECT_TRUE(release.buf.empty());
    }
}

TEST_F(TransportTest, NoEndpointGivesOneAndANullHandle) {
    // A non-null starting value makes the null check below prove that the failed open wrote the
    // handle itself.
    HORIX_BoardObj* b = reinterpret_cast<HORIX_BoardObj*>(0x1);
    // Standard output belongs to the program: diagnostics go to standard error only.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(HORIX_open(&b, "\\\\.\\horixpci7"), 1);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(out, "HORIX_openImpl: CreateFile returned error No such file or directory trying to open " +
                       endpoint_.Dir() + "/horixpci7\n");
}

TEST_F(TransportTest, DiagnosticsOnlyWhenHorixDebugAsks) {
    // Unset, empty and "0" all keep the transport quiet; the other values listed turn it on. The
    // null entry has to unset the variable because SetUp has already set it to "1".
    const struct {
        const char* value;  // null: unset
        bool written;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        if (c.value == nullptr)
            ::unsetenv("HORIX_DEBUG");
        else
            ::setenv("HORIX_DEBUG", c.value, 1);
        HORIX_BoardObj* b = nullptr;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(HORIX_open(&b, "\\\\.\\horixpci7"), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(!err.empty(), c.written) << (c.value ? c.value : "(unset)") << ": " << err;
    }
}

TEST_F(TransportTest, NamesThatLeaveTheDeviceDirAreRefused) {
    // Once the device prefix is taken off, these are empty, hold a further separator or contain
    // two dots in a row. "x..y" is refused as well, although it names no parent directory.
    const char* names[] = {"", "\\\\.\\", "../horixpci0", "a/horixpci0", "\\\\.\\..\\horixpci0", "//./..", "x..y"};
    for (const char* name : names) {
        HORIX_BoardObj* b = reinterpret_cast<HORIX_BoardObj*>(0x1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(HORIX_open(&b, name), 1) << name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(b, nullptr) << name;
    }
    // A refused name must not even lead to a connection, so there is no properties query either.
    EXPECT_TRUE(endpoint_.Frames().empty());
}

TEST_F(TransportTest, FailedPropertiesQueryClosesEverything) {
    endpoint_.FailProps(5);
    HORIX_BoardObj* b = nullptr;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A missing endpoint gives 1, but an endpoint that is reached and then fails the properties
    // query gives 14. The handle is null in both cases.
    EXPECT_EQ(HORIX_open(&b, "horixpci0"), 14);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Board Props ioctl failed.\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(b, nullptr);
}

TEST_F(TransportTest, NullHandlesAndPointers) {
    uint32_t len = 0;
    uint8_t buf[4];
    // Close has its own code for a null handle, 4, where get, set and wait give 1.
    EXPECT_EQ(HORIX_close(nullptr), 4);
    EXPECT_EQ(HORIX_get(nullptr, 1, 1, nullptr, 4, nullptr, 4, nullptr), 1);
    EXPECT_EQ(HORIX_set(nullptr, 1, 1, buf, 4, buf, 4, &len), 1);
    EXPECT_EQ(HORIX_waitFor(nullptr, 1, 2), 1);
    HORIX_BoardObj* b = Open();
    // A null buffer with a length other than zero gives 17, and so does a null length pointer.
    // These checks come before anything is sent, which the frame count below confirms.
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 4, buf, 4, &len), 17);
    EXPECT_EQ(HORIX_get(b, 1, 1, buf, 4, nullptr, 4, &len), 17);
    EXPECT_EQ(HORIX_get(b, 1, 1, buf, 4, buf, 4, nullptr), 17);
    EXPECT_EQ(endpoint_.Frames().size(), 1u);  // the properties query only
    // Empty payloads may come without buffers.
    len = 99;
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, nullptr, 0, &len), 0);
    EXPECT_EQ(len, 0u);
    // With no input and no reply area the block is just its 28-byte header.
    EXPECT_EQ(endpoint_.Last().buf.size(), 28u);
    EXPECT_EQ(HORIX_ioctlImpl(b, 3, buf, 4), 18);
    EXPECT_EQ(HORIX_close(b), 0);
}

TEST_F(TransportTest, GetFrameAndDriverStatusPassedThroughWithTheReply) {
    HORIX_BoardObj* b = Open();
    const uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    uint32_t len = 0;
    endpoint_.Push({.status = 77, .payload = {9, 8, 7}});
    // A driver status other than zero does not suppress the reply: 77 is returned and the three
    // bytes and their length are delivered too.
    EXPECT_EQ(HORIX_get(b, 0x1234, 0x3B02, in, 4, out, 16, &len), 77);
    EXPECT_EQ(len, 3u);
    // The fourth byte keeps its fill, so only the reported three bytes were written.
    EXPECT_EQ(ToHex(out, 4), "090807EE");
    const Frame f = endpoint_.Last();
    EXPECT_EQ(f.code, ep::kIoctlGet);
    // The block is the 28-byte header, the 4 input bytes and room for 16 reply bytes, 48 in all.
    ASSERT_EQ(f.buf.size(), 28u + 4 + 16);
    // Header fields are little-endian: 0x1234 goes out as 3412, 0x3B02 as 023B and the reply
    // maximum of 16 as 10000000. The input starts straight after the header, at byte 28.
    EXPECT_EQ(ToHex(f.buf.data(), 32),
              "3412" "023B" "00000000" "04000000" "04000000" "10000000" "00000000" "00000000" "01020304");

    endpoint_.Push({});
    EXPECT_EQ(HORIX_set(b, 1, 0x2400, nullptr, 0, out, 16, &len), 0);
    EXPECT_EQ(endpoint_.Last().code, ep::kIoctlSet);
    EXPECT_EQ(len, 0u);
    // The 9 is left over from the get above.
    EXPECT_EQ(out[0], 9) << "a reply length of 0 copies nothing";
    EXPECT_EQ(HORIX_close(b), 0);
}

TEST_F(TransportTest, ReplyIsCutAtTheCallersAreaAndTheBlock) {
    HORIX_BoardObj* b = Open();
    // Eight bytes are offered to the call; the four behind them are a guard that must keep its
    // 0xEE fill.
    uint8_t out[8 + 4];
    std::memset(out, 0xEE, sizeof out);
    uint32_t len = 0;
    // Longer than the reply area: the length is reported, the copy stops at outMax.
    endpoint_.Push({.payload = std::vector<uint8_t>(8, 0x11), .outLen = 5000});
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, out, 8, &len), 0);
    // A reported length may thus exceed what was copied, so a caller has to compare it with its
    // own maximum before reading that many bytes.
    EXPECT_EQ(len, 5000u);
    EXPECT_EQ(ToHex(out, 12), "1111111111111111EEEEEEEE");
    // The driver moved the reply outside the block: nothing beyond the block is read.
    std::memset(out, 0xEE, sizeof out);
    endpoint_.Push({.payload = {}, .outLen = 8, .outOffset = 0x7FFFFFF0});
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, out, 8, &len), 0);
    // The call still succeeds, and the part of the reply that could not be read comes back as
    // zeros, not as the old fill.
    EXPECT_EQ(ToHex(out, 12), "0000000000000000EEEEEEEE");
    // Moved to the start of data: the reply is read from there.
    const uint8_t in[4] = {0xA, 0xB, 0xC, 0xD};
    // The reply area normally follows the 4 input bytes; offset 0 puts the reply over the input
    // instead.
    endpoint_.Push({.payload = {1, 2}, .outLen = 2, .outOffset = 0});
    EXPECT_EQ(HORIX_get(b, 1, 1, in, 4, out, 8, &len), 0);
    EXPECT_EQ(ToHex(out, 2), "0102");
    EXPECT_EQ(HORIX_close(b), 0);
}

TEST_F(TransportTest, OversizedAndLargeBlocks) {
    HORIX_BoardObj* b = Open();
    uint32_t len = 0;
    std::vector<uint8_t> big(8000, 0);
    testing::internal::CaptureStderr();
    // 28 + 0 + 0xFFFFFFF0 would wrap in 32 bits; past 1 MiB the endpoint would refuse it anyway.
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, big.data(), 0xFFFFFFF0u, &len), 14);
    testing::internal::GetCapturedStderr();
    // A block larger than the stack area goes through the heap.
    endpoint_.Push({.payload = std::vector<uint8_t>(7000, 0x42)});
    // The block here is 28 + 8000 = 8028 bytes.
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, big.data(), 8000, &len), 0);
    EXPECT_EQ(len, 7000u);
    EXPECT_EQ(big[6999], 0x42);
    // Index 7000 is the first byte past the reply and keeps its initial zero.
    EXPECT_EQ(big[7000], 0);
    EXPECT_EQ(HORIX_close(b), 0);
}

TEST_F(TransportTest, FailedReplyKeepsTheConnection) {
    HORIX_BoardObj* b = Open();
    uint32_t len = 0;
    endpoint_.Push({.error = 22});
    testing::internal::CaptureStderr();
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, nullptr, 0, &len), 14);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ioctl returned 1 (horix_driver_interface:"), std::string::npos);
    // An error answered in proper form leaves the stream in step, so the same handle works again
    // at once. Compare the broken exchanges below, which end the connection.
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, nullptr, 0, &len), 0);
    EXPECT_EQ(HORIX_close(b), 0);
}

struct BreakCase {
    const char* name;
    Script script;
    // Set only for the silent endpoint, whose timeout would otherwise take real time.
    bool virtualClock;
};

// Each of these ends the connection: the call gives 14, so does every later one, and close
// then frees the handle.
TEST_F(TransportTest, BrokenExchangesGiveFourteenForGood) {
    // The get below asks for 8 reply bytes, so a proper reply frame is 28 + 8 = 36 bytes. The two
    // length cases send 37 and 35, one too many and one too few.
    const BreakCase cases[] = {
        {"endpoint gone mid-call", {.hangUp = true}, false},
        {"silent past the bound", {.silent = true}, true},
        {"reply longer than the request", {.frameLen = 28 + 9}, false},
        {"reply shorter than the request", {.frameLen = 28 + 7}, false},
        {"failed reply with a body", {.error = 5, .frameLen = 4}, false},
    };
    for (const auto& c : cases) {
        HORIX_BoardObj* b = Open();
        if (c.virtualClock) UseVirtualClock();
        // The clock is shared by all cases, so the wait is measured as a difference.
        const auto before = clock_.Elapsed();
        uint8_t out[8];
        uint32_t len = 0;
        endpoint_.Push(c.script);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, out, 8, &len), 14) << c.name;
        // No script is pushed for this call or the wait after it: they fail because the connection
        // has already been given up.
        EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, out, 8, &len), 14) << c.name;
        EXPECT_EQ(HORIX_waitFor(b, 1, 2), 14) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("ioctl returned 1"), std::string::npos) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(b->hDevice, -1) << c.name;
        if (c.virtualClock) {
            // Exactly one bound has passed after three failed calls, so the two later ones did not
            // wait.
            EXPECT_EQ(clock_.Elapsed() - before, milliseconds(10000)) << c.name;
        }
        horix::SetTransportClock(nullptr);
        EXPECT_EQ(HORIX_close(b), 0) << c.name;
    }
}

TEST_F(TransportTest, BoundComesFromTheEnvironmentAtOpen) {
    ::setenv(horix::kReplyBoundEnv, "50", 1);
    // The bound is taken from the environment during open, so the variable must be set before this
    // line.
    HORIX_BoardObj* b = Open();
    UseVirtualClock();
    endpoint_.Push({.silent = true});
    uint32_t len = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, nullptr, 0, &len), 14);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(clock_.Elapsed(), milliseconds(50));
    horix::SetTransportClock(nullptr);
    EXPECT_EQ(HORIX_close(b), 0);
}

TEST_F(TransportTest, ReleaseFailingThenSecondCloseSucceeds) {
    HORIX_BoardObj* b = Open();
    endpoint_.PushRelease({.error = 5});
    // A failed release leaves the handle allocated, which is why its fields may still be read
    // below and close can be called again.
    EXPECT_EQ(HORIX_close(b), 14);
    EXPECT_GE(b->hDevice, 0) << "the handle stays usable";
    uint32_t len = 0;
    EXPECT_EQ(HORIX_get(b, 1, 1, nullptr, 0, nullptr, 0, &len), 0);
    EXPECT_EQ(HORIX_close(b), 0);
    int releases = 0;
    // The comparison adds 1 for each release frame; both the failed and the successful close must
    // have sent one.
    for (const Frame& f : endpoint_.Frames()) releases += f.code == ep::kIoctlRelease;
    EXPECT_EQ(releases, 2);
}

TEST_F(TransportTest, ReleaseBreakingTheConnectionThenCloseFrees) {
    HORIX_BoardObj* b = Open();
    endpoint_.PushRelease({.hangUp = true});
    EXPECT_EQ(HORIX_close(b), 14);
    // The connection is gone, so this close succeeds without a working endpoint and frees the
    // handle.
    EXPECT_EQ(HORIX_close(b), 0);
}

TEST_F(TransportTest, WaitSendsItsRecordAndIgnoresWhatComesBack) {
    HORIX_BoardObj* b = Open();
    EXPECT_EQ(HORIX_waitFor(b, 0x11, 0x22), 0);
    const Frame f = endpoint_.Last();
    EXPECT_EQ(f.code, ep::kIoctlWait);
    // Twelve bytes go out: 0x11 and 0x22 as little-endian words, then a word of zeros.
    EXPECT_EQ(ToHex(f.buf.data(), f.buf.size()), "110000002200000000000000");
    EXPECT_EQ(HORIX_close(b), 0);
}

}  // namespace

namespace {

// A board socket that is listened on but never accepted from, its queue filled to the brim by
// connections of its own: the next connect finds no room.
class FullQueueEndpoint {
public:
    // Any failure here leaves full_ false, so a test has to check Full() before relying on the
    // queue.
    explicit FullQueueEndpoint(const std::string& dir) : path_(dir + "/horixpci5") {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 0) != 0)
            return;
        // Even a backlog of 0 may admit a connection, so the loop connects until one is turned
        // away, with 64 as a limit.
        for (int i = 0; i < 64; ++i) {
            // Non-blocking, because a blocking connect to a full queue would hang the test itself.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                // Only EAGAIN means that the queue is full; errno is read before close can change
                // it.
                full_ = errno == EAGAIN;
                ::close(fd);
                break;
            }
            queued_.push_back(fd);
        }
    }
    ~FullQueueEndpoint() {
        for (int fd : queued_) ::close(fd);
        if (listen_ >= 0) ::close(listen_);
        ::unlink(path_.c_str());
    }
    bool Full() const { return full_; }

private:
    std::string path_;
    int listen_ = -1;
    std::vector<int> queued_;
    bool full_ = false;
};

}  // namespace

TEST_F(TransportTest, ConnectToAnEndpointThatAcceptsNothingIsBounded) {
    FullQueueEndpoint endpoint(endpoint_.Dir());
    ASSERT_TRUE(endpoint.Full());
    // Here the connect inside open is what waits, so the virtual clock is needed before the open.
    UseVirtualClock();
    // The first round leaves the variable alone and expects the default of 10000 ms; the second
    // sets 250.
    for (const auto& [bound, env] : {std::pair{milliseconds(10000), ""}, std::pair{milliseconds(250), "250"}}) {
        if (*env != '\0') ::setenv(horix::kReplyBoundEnv, env, 1);
        const auto before = clock_.Elapsed();
        HORIX_BoardObj* b = reinterpret_cast<HORIX_BoardObj*>(0x1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(HORIX_open(&b, "horixpci5"), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("timed out"), std::string::npos);
        EXPECT_EQ(b, nullptr);
        const auto waited = clock_.Elapsed() - before;
        EXPECT_GE(waited, bound);
        // The wait may overrun its bound, but by less than 100 ms.
        EXPECT_LT(waited, bound + milliseconds(100));
    }
}
