// SPDX-License-Identifier: MIT
// Measures HORIX_PTR_getEthernetItf against a bare frame exchange of the same sizes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "horix.h"
#include "horix_endpoint_proto.h"

#include "bench_stats.h"

namespace ep = horix::endpoint;
using Clock = std::chrono::steady_clock;

namespace {

// Times a library call and a hand-built frame of the same size in turn, both answered by the same
// small server over a Unix socket in a temporary directory. Each connection gets its own thread
// running Serve, so the ratio of the two medians shows what the library adds to a plain round
// trip. The socket listens before either client connects, and both clients close before the server
// thread is joined.
constexpr int kRounds = 20000;
constexpr int kWarmup = 2000;
constexpr uint32_t kEthernetReply = 20;

// A stream socket may deliver a frame in pieces, so this loops until n bytes are in. End of stream
// and errors both give false; n of 0 gives true without reading, which an empty frame body relies
// on.
bool ReadFull(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool WriteFull(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end
        // the process.
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The minimal endpoint: every frame is answered at once with its buffer, a get block carrying
// a 20-byte reply. It cannot tell a library call from a bare frame.
void Serve(int c) {
    std::vector<uint8_t> frame(8 + ep::kMaxFrameLength);
    for (;;) {
        if (!ReadFull(c, frame.data(), 8)) break;
        const uint32_t code = ep::load_le32(frame.data());
        const uint32_t len = ep::load_le32(frame.data() + 4);
        // The length is checked before the body is read, because the buffer has room for only
        // kMaxFrameLength bytes after the 8-byte header.
        if (len > ep::kMaxFrameLength || !ReadFull(c, frame.data() + 8, len)) break;
        uint8_t* block = frame.data() + 8;
        if (code == ep::kIoctlGet && len >= ep::kBlockHeaderSize) {
            ep::store_le32(block + ep::kBlockOutLen, kEthernetReply);
            ep::store_le32(block + ep::kBlockStatus, 0);
        } else if (code == ep::kIoctlBoardProps && len == 4) {
            ep::store_le32(block, 0);
        }
        // The first header word holds the code in a request and 0 in the reply. The length word
        // stays as it came, so a reply is as long as its request and main can read back exactly
        // in.size() bytes.
        ep::store_le32(frame.data(), 0);
        if (!WriteFull(c, frame.data(), 8 + len)) break;
    }
    ::close(c);
}

}  // namespace

int main() {
    char dirTemplate[] = "/tmp/horix-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    const std::string path = dir + "/horixpci0";
    ::setenv(ep::kDeviceDirEnv, dir.c_str(), 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 4) != 0) {
        std::perror("bench endpoint");
        return 1;
    }
    // One serving thread per connection: the library's and the bare one.
    std::thread server([listener] {
        std::vector<std::thread> conns;
        for (int served = 0; served < 2; ++served) {
            const int c = ::accept(listener, nullptr, nullptr);
            if (c >= 0) conns.emplace_back(Serve, c);
        }
        for (auto& t : conns) t.join();
    });

    HORIX_BoardObj* board = nullptr;
    if (HORIX_open(&board, "\\\\.\\horixpci0") != 0) return 1;
    const int raw = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(raw, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;

    // The same frame sizes as the library's: a 4-byte request and the 1024-byte reply area.
    const uint32_t n = ep::kBlockHeaderSize + 4 + 1024;
    std::vector<uint8_t> out(8 + n, 0), in(8 + n, 0);
    ep::store_le32(out.data(), ep::kIoctlGet);
    ep::store_le32(out.data() + 4, n);
    ep::store_le32(out.data() + 8 + ep::kBlockInLen, 4);
    // The reply area starts right behind the 4 request bytes, so 4 + 1024 fills the block after
    // its header.
    ep::store_le32(out.data() + 8 + ep::kBlockOutOffset, 4);
    ep::store_le32(out.data() + 8 + ep::kBlockOutMax, 1024);

    HORIX_PTR_EthernetItfObj itf;
    std::vector<double> call, bare;
    // Reserved up front so that no push_back reallocates between timed rounds.
    call.reserve(kRounds);
    bare.reserve(kRounds);
    int failures = 0;
    // Interleaved so that both see the same machine state.
    for (int i = 0; i < kWarmup + kRounds; ++i) {
        const auto t0 = Clock::now();
        failures += HORIX_PTR_getEthernetItf(board, 0, &itf) != 0;
        const auto t1 = Clock::now();
        if (!WriteFull(raw, out.data(), out.size()) || !ReadFull(raw, in.data(), in.size())) return 1;
        const auto t2 = Clock::now();
        // Of the 22000 rounds the first 2000 run untimed in the results, though their failures
        // still count.
        if (i >= kWarmup) {
            call.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            bare.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
    }
    // Serve ends only when a read or write fails or a length is too large, so with a connection
    // left open the join would not return.
    HORIX_close(board);
    ::close(raw);
    server.join();
    ::close(listener);
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
    if (failures != 0) {
        std::fprintf(stderr, "%d calls failed\n", failures);
        return 1;
    }
    // With 20000 samples each, the median is the mean of sorted elements 9999 and 10000.
    const double callUs = lumetra::bench::Median(call), rawUs = lumetra::bench::Median(bare);
    std::printf("board_call_us %.2f\n", callUs);
    std::printf("board_raw_us %.2f\n", rawUs);
    // For example, 12 us against 10 us prints 1.200.
    std::printf("board_overhead_ratio %.3f\n", callUs / rawUs);
    return 0;
}
