// SPDX-License-Identifier: MIT
// Feeds arbitrary endpoint replies to the library: the reply frame of a get, set or wait, and
// the reply block's length, offset and status, through the public calls as a program makes them.
// The endpoint is a real listening socket that the harness answers from inside the transport's
// clock, so every reply is in place before the library reads it and no thread is needed.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "horix.h"
#include "horix_endpoint_proto.h"
#include "horix_transport.h"

namespace {

namespace ep = horix::endpoint;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    ep::store_le32(b, v);
    out.insert(out.end(), b, b + 4);
}

// The endpoint's side: the board properties answered properly, then the fuzzer's bytes, then
// the end of the stream, so that nothing ever waits for more.
class ScriptedEndpoint : public lumetra::Clock {
public:
    ScriptedEndpoint() {
        char dir[] = "/tmp/horix-reply-fuzz-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        dir_ = dir;
        setenv(ep::kDeviceDirEnv, dir, 1);
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = dir_ + "/horixpci0";
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listen_, 4) != 0)
            std::abort();
    }
    ~ScriptedEndpoint() override {
        close(listen_);
        unlink((dir_ + "/horixpci0").c_str());
        rmdir(dir_.c_str());
    }

    // What the next connection is answered after the board properties: `fix` makes the
    // frame header well formed (completed, with the length of the request) and sends `body`
    // after it; otherwise `body` is the whole reply stream.
    void Script(std::vector<uint8_t> body, bool fix, uint32_t error) {
        body_ = std::move(body);
        fix_ = fix;
        error_ = error;
        peer_ = -1;
        requests_ = 0;
    }
    void EndConnection() {
        if (peer_ >= 0) close(peer_);
        peer_ = -1;
    }

    TimePoint Now() override { return now_; }
    void SleepFor(Ms d) override { now_ += d; }
    bool WaitReadable(int fd, Ms timeout) override {
        Answer();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) return true;
        now_ += timeout;
        return false;
    }

private:
    // Reads the request that is waiting (the library has sent it whole before it waits) and
    // writes its answer.
    void Answer() {
        if (peer_ < 0) {
            peer_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer_ < 0) return;
        }
        if (requests_ > 1) return;
        uint8_t head[ep::kRequestHeaderSize];
        if (recv(peer_, head, sizeof head, MSG_DONTWAIT) != static_cast<ssize_t>(sizeof head)) return;
        const uint32_t len = ep::load_le32(head + 4);
        std::vector<uint8_t> request(len);
        if (len > 0 && recv(peer_, request.data(), len, MSG_DONTWAIT | MSG_WAITALL) != static_cast<ssize_t>(len))
            return;
        std::vector<uint8_t> reply;
        if (requests_++ == 0) {
            // The board properties of the open.
            Put32(reply, 0);
            Put32(reply, len);
            reply.resize(reply.size() + len, 0x11);
        } else {
            if (fix_) {
                Put32(reply, error_);
                Put32(reply, error_ == 0 ? len : 0);
            }
            reply.insert(reply.end(), body_.begin(), body_.end());
        }
        if (!reply.empty() && send(peer_, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
            std::abort();
        if (requests_ > 1) shutdown(peer_, SHUT_WR);
    }

    std::string dir_;
    int listen_ = -1;
    int peer_ = -1;
    int requests_ = 0;
    std::vector<uint8_t> body_;
    bool fix_ = false;
    uint32_t error_ = 0;
    TimePoint now_{};
};

template <typename T>
std::unique_ptr<T> Record() {
    return std::make_unique<T>();
}

}  // namespace

// Input: call selector, request sizes, then the reply stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScriptedEndpoint scripted;
    static ScriptedEndpoint* endpoint = [] {
        horix::SetTransportClock(&scripted);
        horix::SetReplyBound(std::chrono::milliseconds(1000));
        return &scripted;
    }();
    if (size < 3) return 0;
    const uint8_t mode = data[0];
    const uint32_t inLen = data[1] % 64;
    const uint32_t outMax = data[2] * 2u;
    std::vector<uint8_t> body(data + 3, data + size);
    // Mostly a well-framed reply, so that the block inside it is what varies; now and then a
    // failed reply or a raw stream.
    const bool fix = (mode & 0x30) != 0x30;
    const uint32_t error = (mode & 0x30) == 0x20 ? 5 : 0;
    endpoint->Script(std::move(body), fix, error);

    HORIX_BoardObj* board = nullptr;
    if (HORIX_open(&board, "\\\\.\\horixpci0") != HORIX_OK) std::abort();  // the open is answered properly
    switch (mode & 0x0F) {
        case 0:
        case 1: {
            // The raw calls with buffers of exactly the size given, so a stray byte shows.
            std::vector<uint8_t> in(inLen, 0x5A);
            auto out = std::make_unique<uint8_t[]>(outMax);
            uint32_t outLen = 0;
            if ((mode & 1) == 0)
                (void)HORIX_get(board, 0, 0x0C03, in.data(), inLen, out.get(), outMax, &outLen);
            else
                (void)HORIX_set(board, 0, 0x0C03, in.data(), inLen, out.get(), outMax, &outLen);
            break;
        }
        case 2: (void)HORIX_waitFor(board, mode >> 6, 10); break;
        case 3: (void)HORIX_PTR_getUserDesc(board, 0, Record<HORIX_PTR_UserDescObj>().get()); break;
        case 4: (void)HORIX_PTR_getEthernetItf(board, 0, Record<HORIX_PTR_EthernetItfObj>().get()); break;
        case 5: (void)HORIX_PTR_getModuleInfo(board, 0, Record<HORIX_PTR_ModuleInfoObj>().get()); break;
        case 6: (void)HORIX_CS_getTime(board, Record<HORIX_TimeObj>().get()); break;
        case 7: {
            const uint32_t selector = mode >> 6;
            auto table = std::make_unique<HORIX_RS_EntryObj[]>(HORIX_RS_TABLE_ENTRIES);
            (void)HORIX_RS_getTable(board, &selector, table.get());
            break;
        }
        case 8: (void)HORIX_RS_getStateTable(board, std::make_unique<HORIX_RS_StateObj[]>(HORIX_RS_STATE_ENTRIES).get()); break;
        case 9: {
            auto refId = std::make_unique<char[]>(HORIX_REF_NAME_SIZE);
            (void)HORIX_HR_getRefId(board, 0, refId.get());
            break;
        }
        case 10: {
            auto log = std::make_unique<unsigned char[]>(HORIX_LS_ERROR_LOG_SIZE);
            (void)HORIX_LS_getErrorLog(board, log.get());
            break;
        }
        case 11: {
            auto version = std::make_unique<char[]>(HORIX_LS_VERSION_SIZE);
            (void)HORIX_LS_getVersion(board, version.get());
            break;
        }
        case 12: {
            const uint32_t kind = HORIX_IMAGE_FPGA;
            auto version = std::make_unique<char[]>(4);
            (void)HORIX_FS_getVersion(board, &kind, version.get());
            break;
        }
        case 13: (void)HORIX_US_getState(board, Record<HORIX_US_StateObj>().get()); break;
        case 14: {
            auto serialNo = std::make_unique<char[]>(HORIX_LS_SERIAL_NO_SIZE);
            (void)HORIX_LS_getSerialNo(board, serialNo.get());
            break;
        }
        default: {
            uint32_t v1 = 0, v2 = 0;
            (void)HORIX_PTR_getValidity(board, 0, &v1, &v2);
            break;
        }
    }
    // A broken connection is closed already and the close frees the handle; on a sound one the
    // release takes the rest of the stream, and each refused release leaves the handle for
    // another close, until the stream ends and breaks the connection.
    int closed = HORIX_close(board);
    for (size_t tries = size / 8 + 2; closed != HORIX_OK && tries > 0; --tries) closed = HORIX_close(board);
    if (closed != HORIX_OK) std::abort();
    endpoint->EndConnection();
    return 0;
}
