// SPDX-License-Identifier: MIT
// Upload speed of a 4 MiB image through the board library to horix-sim, against the same
// request frames (start, 1024-byte blocks, end) written bare on the same socket connection.
// Prints upload_mib_s and upload_raw_mib_s.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "board_module_connection.h"
#include "board_view.h"
#include "horix.h"
#include "horix_endpoint_proto.h"
#include "bench_stats.h"
#include "sim_process.h"

namespace ep = horix::endpoint;
using Clock = std::chrono::steady_clock;

namespace {

// 4u << 20 is 4,194,304 bytes, exactly 4096 blocks of kBlock. RawFrames copies a full block at
// each step, so a size that is not a multiple of kBlock would make its last copy run past the
// image.
constexpr std::size_t kImageBytes = 4u << 20;
constexpr uint32_t kBlock = 1024;
constexpr uint32_t kReplyArea = 1024;  // the room the library gives every reply
constexpr uint16_t kDest = 1;
constexpr uint16_t kStart = 0x2600, kData = 0x2601, kEnd = 0x2602;
constexpr uint32_t kKind = 1;
constexpr int kRounds = 5;

// Most significant byte first: 4,194,304 (0x00400000) is stored as 00 40 00 00. The image header
// and the request bytes use this order, while the frame around them is little-endian.
void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Fills the image with a repeating 256-byte pattern (7, 38, 69, ...), then overwrites the first 12
// bytes with the header: four characters without a terminating null, the kind and the total
// length. RawFrames sends those 12 bytes again in the start request.
std::vector<uint8_t> MakeImage() {
    std::vector<uint8_t> image(kImageBytes);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + 7);
    std::memcpy(image.data(), "9.99", 4);
    PutBe32(image.data() + 4, kKind);
    PutBe32(image.data() + 8, static_cast<uint32_t>(image.size()));  // announced length
    return image;
}

// One set frame as the library sends it: the request block, inLen request bytes, then the
// reply area.
std::vector<uint8_t> SetFrame(uint16_t msgId, const uint8_t* in, uint32_t inLen) {
    // Counts everything after the request header. A data request has 4 + 1024 = 1028 bytes, so n
    // is the block header plus 1028 + 1024.
    const uint32_t n = static_cast<uint32_t>(ep::kBlockHeaderSize) + inLen + kReplyArea;
    std::vector<uint8_t> frame(ep::kRequestHeaderSize + n, 0);
    ep::store_le32(frame.data(), ep::kIoctlSet);
    ep::store_le32(frame.data() + 4, n);
    uint8_t* block = frame.data() + ep::kRequestHeaderSize;
    ep::store_le16(block + ep::kBlockDest, kDest);
    ep::store_le16(block + ep::kBlockMsgId, msgId);
    ep::store_le32(block + ep::kBlockInLen, inLen);
    // The reply area begins right behind the request bytes, so its offset equals their length.
    ep::store_le32(block + ep::kBlockOutOffset, inLen);
    ep::store_le32(block + ep::kBlockOutMax, kReplyArea);
    std::memcpy(block + ep::kBlockData, in, inLen);
    return frame;
}

// The whole upload as bare frames, built before the clock starts.
std::vector<std::vector<uint8_t>> RawFrames(const std::vector<uint8_t>& image) {
    std::vector<std::vector<uint8_t>> frames;
    uint8_t start[16];
    PutBe32(start, kKind);
    std::memcpy(start + 4, image.data(), 12);
    frames.push_back(SetFrame(kStart, start, sizeof start));
    // One buffer serves every block: the kind in front stays, and only the 1024 bytes behind it
    // change. SetFrame copies them, so reuse does not disturb frames already built.
    std::vector<uint8_t> data(4 + kBlock);
    PutBe32(data.data(), kKind);
    for (std::size_t off = 0; off < image.size(); off += kBlock) {
        std::memcpy(data.data() + 4, image.data() + off, kBlock);
        frames.push_back(SetFrame(kData, data.data(), static_cast<uint32_t>(data.size())));
    }
    uint8_t end[12];
    PutBe32(end, kKind);
    // The end request repeats the last 8 bytes of the image, which also went out in the last data
    // block.
    std::memcpy(end + 4, image.data() + image.size() - 8, 8);
    frames.push_back(SetFrame(kEnd, end, sizeof end));
    return frames;
}

bool WriteAll(int fd, const uint8_t* p, std::size_t n) {
    while (n > 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the benchmark.
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        // Zero means the peer closed the stream before n bytes came, which counts as failure like
        // an error does.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Sends every frame and reads its reply; false when one did not complete with status 0.
bool SendRaw(int fd, const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> reply;
    for (const auto& f : frames) {
        if (!WriteAll(fd, f.data(), f.size())) return false;
        // A reply is expected to be as long as its request frame, so the buffer takes that size.
        reply.resize(f.size());
        if (!ReadAll(fd, reply.data(), ep::kReplyHeaderSize)) return false;
        const uint32_t error = ep::load_le32(reply.data());
        const uint32_t len = ep::load_le32(reply.data() + 4);
        // Must come before the body is read: it ensures that len bytes fit behind the header in
        // reply.
        if (error != 0 || len + ep::kReplyHeaderSize != f.size()) return false;
        if (!ReadAll(fd, reply.data() + ep::kReplyHeaderSize, len)) return false;
        // The block carries its own status besides the error word in the reply header, and both
        // must be 0.
        if (ep::load_le32(reply.data() + ep::kReplyHeaderSize + ep::kBlockStatus) != 0) return false;
    }
    return true;
}

double MibPerSecond(Clock::duration d) {
    return double(kImageBytes) / (1024.0 * 1024.0) / std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
    lumetra::test::SimProcess sim;  // also sets the device dir for the library
    if (!sim.Start({"--phase-ms", "0"})) {
        std::fprintf(stderr, "horix-sim did not start\n");
        return 1;
    }
    const std::string dir = sim.Dir();

    const std::vector<uint8_t> image = MakeImage();
    const std::string path = dir + "/image.bin";
    {
        // The inner scope closes the stream, so the whole image is flushed to the file before
        // UploadImage is given its path.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    const auto frames = RawFrames(image);

    int rc = 1;
    lumetra::Opened opened = lumetra::BoardModuleConnection::Open(0, 0);
    if (opened.connection) {
        lumetra::ModuleConnection& target = *opened.connection;
        // Borrowed from the connection, so opened must outlive its use. The raw frames go over the
        // board's own hDevice, between library uploads and never during one.
        HORIX_BoardObj* board = target.Board()->board;
        std::vector<double> library, raw;
        bool ok = lumetra::UploadImage(target, path) && SendRaw(board->hDevice, frames);  // warm-up
        for (int round = 0; ok && round < kRounds; ++round) {
            auto t0 = Clock::now();
            // The two ways alternate within each round, so a change in the machine's load touches
            // both. After a failure a meaningless speed may still be pushed, but ok is then false
            // and no median is printed.
            ok = lumetra::UploadImage(target, path).sent;
            library.push_back(MibPerSecond(Clock::now() - t0));
            t0 = Clock::now();
            ok = ok && SendRaw(board->hDevice, frames);
            raw.push_back(MibPerSecond(Clock::now() - t0));
        }
        if (ok) {
            std::printf("upload_mib_s %.1f\n", lumetra::bench::Median(library));
            std::printf("upload_raw_mib_s %.1f\n", lumetra::bench::Median(raw));
            rc = 0;
        } else {
            std::fprintf(stderr, "an upload failed\n");
        }
    }
    return rc;
}
