// SPDX-License-Identifier: MIT
// The board endpoint's framing rules, spoken raw on the socket.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "board_handle.h"

namespace {

void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

int Connect(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the emulator closes fd within `ms` (end of stream, or reset after unread bytes).
bool ClosedWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    uint8_t b;
    return recv(fd, &b, 1, MSG_DONTWAIT) <= 0;
}

// The properties frame: a call every board answers.
const std::vector<uint8_t> kPropsFrame = {0x7C, 0x20, 0x81, 0x80, 4, 0, 0, 0, 0, 0, 0, 0};

class RawEndpoint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Running());
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = sim.Dir() + "/horixpci0";
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    }
    void TearDown() override { close(fd); }

    // Sends code, length and body; returns the reply's error number, length and buffer.
    std::vector<uint8_t> Call(uint32_t code, uint32_t len, const std::vector<uint8_t>& body, uint32_t* err) {
        std::vector<uint8_t> frame;
        PutLe32(frame, code);
        PutLe32(frame, len);
        frame.insert(frame.end(), body.begin(), body.end());
        EXPECT_EQ(ssize_t(frame.size()), send(fd, frame.data(), frame.size(), MSG_NOSIGNAL));
        uint8_t hdr[8];
        EXPECT_EQ(8, recv(fd, hdr, 8, MSG_WAITALL));
        *err = Le32(hdr);
        std::vector<uint8_t> buf(Le32(hdr + 4));
        if (!buf.empty()) {
            EXPECT_EQ(ssize_t(buf.size()), recv(fd, buf.data(), buf.size(), MSG_WAITALL));
        }
        return buf;
    }

    SimProcess sim{{"--instances", "3"}};
    int fd = -1;
};

TEST_F(RawEndpoint, MalformedFramesAreRefusedAndTheConnectionStays) {
    struct Case {
        const char* what;
        uint32_t code;
        std::vector<uint8_t> body;
    };
    std::vector<uint8_t> shortBlock(27, 0);
    std::vector<uint8_t> mismatched(28 + 8, 0);
    mismatched[8] = 4;  // inLen 4, outMax 0: the frame should be 32 bytes, not 36
    const Case cases[] = {
        {"unknown code", 0x80812000u, {}},
        {"release with a body", 0x80812064u, {1, 2, 3}},
        {"properties of 3 bytes", 0x8081207Cu, {0, 0, 0}},
        {"wait of 8 bytes", 0x80812078u, std::vector<uint8_t>(8, 0)},
        {"get shorter than its block", 0x80812070u, shortBlock},
        {"get whose lengths do not add up", 0x80812070u, mismatched},
    };
    for (const Case& c : cases) {
        uint32_t err = 0;
        auto reply = Call(c.code, static_cast<uint32_t>(c.body.size()), c.body, &err);
        EXPECT_EQ(22u, err) << c.what;
        EXPECT_TRUE(reply.empty()) << c.what;
    }
    uint32_t err = 0;
    auto props = Call(0x8081207Cu, 4, {0, 0, 0, 0}, &err);
    EXPECT_EQ(0u, err);
    ASSERT_EQ(4u, props.size());
    EXPECT_EQ(3u, props[0]);  // three PTP instances
    EXPECT_EQ(0x4858u, Le32(props.data()) >> 16);
}

TEST_F(RawEndpoint, OverlongFrameIsAnsweredAtOnceAndTheConnectionClosed) {
    // The header announces 4 GiB - 1 and no byte of it follows: the reply must not wait for it.
    const std::vector<uint8_t> hdr = {0x70, 0x20, 0x81, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(ssize_t(hdr.size()), send(fd, hdr.data(), hdr.size(), MSG_NOSIGNAL));
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 5000)) << "no reply to an over-long frame";
    uint8_t reply[8];
    ASSERT_EQ(8, recv(fd, reply, 8, MSG_WAITALL));
    EXPECT_EQ(22u, Le32(reply));
    EXPECT_EQ(0u, Le32(reply + 4));
    EXPECT_TRUE(ClosedWithin(fd, 5000));
    // Other connections are not affected.
    BoardHandle h;
    uint32_t v = 0;
    ASSERT_EQ(0, h.openStatus);
    EXPECT_EQ(0, HORIX_SS_getSync(h.b, &v));
}

TEST(RawEndpointIdle, HalfFrameIsDroppedAfterTheBoundWhileOthersAreServed) {
    SimProcess sim{{"--frame-idle-ms", "300"}};
    ASSERT_TRUE(sim.Running());
    const std::string path = sim.Dir() + "/horixpci0";
    // A client that says nothing between frames is left alone, however long that lasts.
    const int quiet = Connect(path);
    const int halfHeader = Connect(path), halfBody = Connect(path);
    ASSERT_GE(quiet, 0);
    ASSERT_GE(halfHeader, 0);
    ASSERT_GE(halfBody, 0);
    ASSERT_EQ(6, send(halfHeader, kPropsFrame.data(), 6, MSG_NOSIGNAL));
    ASSERT_EQ(10, send(halfBody, kPropsFrame.data(), 10, MSG_NOSIGNAL));

    // Meanwhile other clients are served as usual.
    BoardHandle h;
    ASSERT_EQ(0, h.openStatus);
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0, HORIX_SS_getSync(h.b, &v));

    EXPECT_TRUE(ClosedWithin(halfHeader, 10000)) << "half a header held its connection";
    EXPECT_TRUE(ClosedWithin(halfBody, 10000)) << "half a body held its connection";
    EXPECT_EQ(0, HORIX_SS_getSync(h.b, &v));

    // The quiet client has been idle longer than the bound, between frames: it is still served.
    ASSERT_EQ(ssize_t(kPropsFrame.size()), send(quiet, kPropsFrame.data(), kPropsFrame.size(), MSG_NOSIGNAL));
    uint8_t reply[12];
    ASSERT_EQ(12, recv(quiet, reply, 12, MSG_WAITALL));
    EXPECT_EQ(0u, Le32(reply));
    EXPECT_EQ(0x4858u, Le32(reply + 8) >> 16);
    for (int fd : {quiet, halfHeader, halfBody}) close(fd);
}

TEST_F(RawEndpoint, GetBlockIsAnsweredInPlace) {
    // HORIX_PTR_getNumInst: category 59, action 16, no request payload, room for 8 bytes.
    std::vector<uint8_t> block;
    block.push_back(1);   // dest
    block.push_back(0);
    block.push_back(16);  // msgId: action in the low byte, category in the high one
    block.push_back(59);
    PutLe32(block, 0);                              // reserved
    PutLe32(block, 0);                              // inLen
    PutLe32(block, 0);                              // outOffset
    PutLe32(block, 8);                              // outMax
    PutLe32(block, 0xAAAAAAAA);                     // outLen
    PutLe32(block, 0xBBBBBBBB);                     // status
    block.resize(block.size() + 8, 0);
    uint32_t err = 9;
    auto reply = Call(0x80812070u, static_cast<uint32_t>(block.size()), block, &err);
    EXPECT_EQ(0u, err);
    ASSERT_EQ(block.size(), reply.size());
    EXPECT_EQ(4u, Le32(&reply[20]));  // outLen
    EXPECT_EQ(0u, Le32(&reply[24]));  // status
    uint32_t at = 28 + Le32(&reply[12]);
    EXPECT_EQ(0x00000003u, uint32_t(reply[at] << 24 | reply[at + 1] << 16 | reply[at + 2] << 8 | reply[at + 3]));
}

}  // namespace
