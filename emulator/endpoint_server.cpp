// SPDX-License-Identifier: MIT
// Serving the board endpoint frames: release, board properties, get, set and wait.
#include "endpoint_server.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "board_dispatch.h"
#include "horix_endpoint_proto.h"
#include "sim_log.h"
#include "unix_socket.h"

namespace horixsim {

namespace ep = horix::endpoint;

namespace {

constexpr uint32_t kEio = 5;  // error number of an injected device failure

bool SendReply(int fd, uint32_t err, const uint8_t* buf, uint32_t len, int stopFd) {
    uint8_t hdr[8];
    ep::store_le32(hdr, err);
    ep::store_le32(hdr + 4, len);
    return WriteFull(fd, hdr, sizeof hdr, stopFd) && (len == 0 || WriteFull(fd, buf, len, stopFd));
}

bool LengthSuits(uint32_t code, const std::vector<uint8_t>& buf) {
    uint32_t n = static_cast<uint32_t>(buf.size());
    switch (code) {
        case ep::kIoctlRelease: return n == ep::kReleaseLength;
        case ep::kIoctlBoardProps: return n == ep::kBoardPropsLength;
        case ep::kIoctlWait: return n == ep::kWaitLength;
        case ep::kIoctlGet:
        case ep::kIoctlSet: {
            if (n < ep::kBlockHeaderSize) return false;
            uint64_t want = uint64_t{ep::kBlockHeaderSize} + ep::load_le32(&buf[ep::kBlockInLen]) +
                            ep::load_le32(&buf[ep::kBlockOutMax]);
            return want == n;
        }
        default: return false;
    }
}

}  // namespace

EndpointServer::EndpointServer(Sim& sim, Board& board, std::string path)
    : sim_(sim), board_(board), path_(std::move(path)) {}

EndpointServer::~EndpointServer() {
    if (listenFd_ >= 0) close(listenFd_);
}

bool EndpointServer::Open(std::string* why) {
    listenFd_ = ListenUnix(path_, sim_.opt.socketMode, why, sim_.opt.socketGroup);
    return listenFd_ >= 0;
}

void EndpointServer::Start() { acceptor_ = std::thread([this] { AcceptLoop(); }); }

void EndpointServer::Join() {
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& c : connections_) c.thread.join();
    connections_.clear();
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
        unlink(path_.c_str());
    }
}

void EndpointServer::AcceptLoop() {
    AcceptTrouble trouble("board " + std::to_string(board_.index));
    while (WaitReadable(listenFd_, sim_.stopFd, -1)) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            // Joining the threads of clients that have gone gives back what they held.
            Reap();
            if (!trouble.After(err, sim_.stopFd)) break;
            continue;
        }
        SIM_TRACE("board %d: client connected", board_.index);
        // Each client has its own thread, so a slow or waiting client never holds up another.
        Reap();
        std::lock_guard<std::mutex> lock(mu_);
        Connection& c = connections_.emplace_back();
        c.thread = std::thread([this, fd, &c] {
            Serve(fd);
            close(fd);
            c.done = true;
        });
    }
}

void EndpointServer::Reap() {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->done.load()) {
            it->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void EndpointServer::Serve(int fd) {
    std::vector<uint8_t> buf;
    const int idleMs = sim_.opt.frameIdleMs;
    for (;;) {
        // Between frames a client may stay quiet as long as it keeps its handle open; once a
        // frame has begun, the rest must follow within the idle bound, or a half frame would
        // hold this thread for good.
        if (!WaitReadable(fd, sim_.stopFd, -1)) break;
        uint8_t hdr[ep::kRequestHeaderSize];
        if (!ReadFull(fd, hdr, sizeof hdr, sim_.stopFd, idleMs)) {
            SIM_TRACE("board %d: frame header not completed, connection closed", board_.index);
            break;
        }
        uint32_t code = ep::load_le32(hdr), len = ep::load_le32(hdr + 4);
        if (len > ep::kMaxFrameLength) {
            // Answered before anything of the body is read; what follows is not worth reading.
            SIM_TRACE("board %d: frame of %u bytes refused, connection closed", board_.index, len);
            SendReply(fd, ep::kErrInval, nullptr, 0, sim_.stopFd);
            break;
        }
        buf.assign(len, 0);
        if (len > 0 && !ReadFull(fd, buf.data(), len, sim_.stopFd, idleMs)) {
            SIM_TRACE("board %d: frame body not completed, connection closed", board_.index);
            break;
        }
        if (!Answer(fd, code, buf)) break;
    }
    SIM_TRACE("board %d: client gone", board_.index);
}

bool EndpointServer::Answer(int fd, uint32_t code, std::vector<uint8_t>& buf) {
    if (!LengthSuits(code, buf)) {
        SIM_TRACE("board %d: control code %08X with %zu bytes refused", board_.index, code, buf.size());
        return SendReply(fd, ep::kErrInval, nullptr, 0, sim_.stopFd);
    }
    Faults& f = board_.faults;
    if (code == ep::kIoctlRelease) {
        SIM_TRACE("board %d: release", board_.index);
        return SendReply(fd, 0, nullptr, 0, sim_.stopFd);
    }
    if (code != ep::kIoctlWait) {
        // Injected misbehaviour of the driver: never for release, so that a close still works.
        while (f.hang.load())
            if (!SleepUnlessStopped(50, sim_.stopFd, fd)) return false;
        if (int late = f.endpointLateMs.load(); late > 0 && !SleepUnlessStopped(late, sim_.stopFd, fd)) return false;
        if (f.Roll(f.failPercent.load())) {
            SIM_TRACE("board %d: call failed on purpose", board_.index);
            return SendReply(fd, kEio, nullptr, 0, sim_.stopFd);
        }
    }
    uint32_t n = static_cast<uint32_t>(buf.size());
    switch (code) {
        case ep::kIoctlBoardProps:
            SIM_TRACE("board %d: properties", board_.index);
            ep::store_le32(buf.data(), board_.props);
            break;
        case ep::kIoctlGet:
        case ep::kIoctlSet:
            HandleBlock(board_, f, code == ep::kIoctlSet, buf.data(), n);
            break;
        case ep::kIoctlWait: {
            uint32_t id = ep::load_le32(&buf[ep::kWaitId]), arg = ep::load_le32(&buf[ep::kWaitArg]);
            SIM_TRACE("board %d: wait %u (%u)", board_.index, id, arg);
            uint32_t third = 0;
            if (!WaitFor(id, arg, fd, &third)) return SendReply(fd, ep::kErrInval, nullptr, 0, sim_.stopFd);
            ep::store_le32(&buf[ep::kWaitThird], third);
            break;
        }
    }
    return SendReply(fd, 0, buf.data(), n, sim_.stopFd);
}

bool EndpointServer::WaitFor(uint32_t id, uint32_t arg, int fd, uint32_t* third) {
    switch (id) {
        case 0: {
            // The next second boundary of the board clock.
            int64_t now;
            {
                std::lock_guard<std::mutex> lock(board_.mu);
                now = board_.ScaleMicrosNow();
            }
            int64_t rest = 1000000 - ((now % 1000000) + 1000000) % 1000000;
            SleepUnlessStopped(static_cast<int>((rest + 999) / 1000), sim_.stopFd, fd);
            *third = static_cast<uint32_t>((now + rest) / 1000000);
            return true;
        }
        case 1:
            // A plain delay of waitArg milliseconds.
            SleepUnlessStopped(static_cast<int>(arg > 3600000 ? 3600000 : arg), sim_.stopFd, fd);
            return true;
        case 2: {
            // The next status event, or waitArg milliseconds (0: no limit); the third word
            // tells which event moved, 0xFFFFFFFF when none did.
            std::array<int64_t, kEventCount> before;
            {
                std::lock_guard<std::mutex> lock(board_.mu);
                before = board_.eventUtcMicros;
            }
            *third = 0xFFFFFFFFu;
            for (uint32_t waited = 0; arg == 0 || waited < arg; waited += 20) {
                {
                    std::lock_guard<std::mutex> lock(board_.mu);
                    for (int e = 0; e < kEventCount; ++e) {
                        if (board_.eventUtcMicros[e] != before[e]) {
                            *third = static_cast<uint32_t>(e);
                            return true;
                        }
                    }
                }
                if (!SleepUnlessStopped(20, sim_.stopFd, fd)) break;
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace horixsim
