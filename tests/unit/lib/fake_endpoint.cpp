// SPDX-License-Identifier: MIT
// The fake board endpoint: reads request frames and answers them as scripted.
#include "fake_endpoint.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "horix_endpoint_proto.h"

namespace horix_test {
namespace ep = horix::endpoint;
namespace {

// A stream socket may hand over fewer bytes than asked for, so the loop goes on until n bytes are
// there. End of stream or an error gives false, even after a partial read; n = 0 succeeds without
// reading, as for a frame with an empty body.
bool ReadFull(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

void WriteFull(int fd, const std::vector<uint8_t>& v) {
    size_t off = 0;
    while (off < v.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test process.
        const ssize_t r = ::send(fd, v.data() + off, v.size() - off, MSG_NOSIGNAL);
        if (r <= 0) return;
        off += static_cast<size_t>(r);
    }
}

// A reply is the error number, the body length and the body, both numbers being 32-bit
// little-endian. A 4-byte body with error 0 starts 00 00 00 00 04 00 00 00.
std::vector<uint8_t> ReplyFrame(uint32_t error, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(8 + body.size());
    ep::store_le32(out.data(), error);
    ep::store_le32(out.data() + 4, static_cast<uint32_t>(body.size()));
    std::copy(body.begin(), body.end(), out.begin() + 8);
    return out;
}

}  // namespace

FakeEndpoint::FakeEndpoint(std::string name) {
    char tmpl[] = "/tmp/horix-test-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    path_ = dir_ + "/" + name;
    ::setenv(ep::kDeviceDirEnv, dir_.c_str(), 1);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0)
        std::abort();
    if (::pipe(stopPipe_) != 0) std::abort();
    // The thread starts last, because Serve polls the listening socket and the stop pipe. As
    // listen has already succeeded, a client can connect as soon as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
}

FakeEndpoint::~FakeEndpoint() {
    (void)!::write(stopPipe_[1], "x", 1);
    // The byte in the pipe wakes the poll, which has no timeout. Serve must be finished before its
    // descriptors are closed below, and the socket file must go before rmdir, which needs an empty
    // directory.
    thread_.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
}

void FakeEndpoint::Push(Script s) {
    std::lock_guard<std::mutex> lock(mu_);
    scripts_.push_back(std::move(s));
}

void FakeEndpoint::PushRelease(Script s) {
    std::lock_guard<std::mutex> lock(mu_);
    releases_.push_back(std::move(s));
}

std::vector<Frame> FakeEndpoint::Frames() {
    std::lock_guard<std::mutex> lock(mu_);
    return frames_;
}

// Searches from the newest frame backwards, so later release or board-properties frames do not
// hide the request a test is interested in. Without a match the result has code 0 and an empty
// buffer.
Frame FakeEndpoint::Last() {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->code == ep::kIoctlGet || it->code == ep::kIoctlSet || it->code == ep::kIoctlWait) return *it;
    }
    return {};
}

void FakeEndpoint::Serve() {
    std::vector<int> conns;
    for (;;) {
        // The list is rebuilt in each round: entry 0 is the stop pipe, entry 1 the listener, and
        // connections follow from 2. A connection accepted below is therefore first polled in the
        // next round.
        std::vector<pollfd> fds = {{stopPipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (int c : conns) fds.push_back({c, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents != 0) break;
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) conns.push_back(c);
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const int c = fds[i].fd;
            uint8_t head[8];
            bool keep = ReadFull(c, head, 8);
            if (keep) {
                Frame f{ep::load_le32(head), std::vector<uint8_t>(ep::load_le32(head + 4))};
                // A length above the limit closes the connection before any of the body is read,
                // and so does a body that ends early.
                keep = f.buf.size() <= ep::kMaxFrameLength && ReadFull(c, f.buf.data(), f.buf.size());
                if (keep) {
                    Script s;
                    {
                        std::lock_guard<std::mutex> lock(mu_);
                        // The frame is stored before any answer goes out and before the buffer is
                        // changed, so a test that has its reply finds the request as it was
                        // received.
                        frames_.push_back(f);
                        // Wait frames and other codes use no queue and get the default script, so
                        // they use up nothing that was pushed for a get or set.
                        std::deque<Script>* q = f.code == ep::kIoctlRelease ? &releases_
                                                : (f.code == ep::kIoctlGet || f.code == ep::kIoctlSet) ? &scripts_
                                                                                                       : nullptr;
                        if (q != nullptr && !q->empty()) {
                            s = q->front();
                            q->pop_front();
                        }
                        if (f.code == ep::kIoctlBoardProps) {
                            s.error = propsError_;
                            if (f.buf.size() == 4) ep::store_le32(f.buf.data(), props_);
                        }
                    }
                    // The order of these tests decides which script field wins: hangUp, silent,
                    // error, frameLen, then the normal block reply. A silent script keeps the
                    // connection open, so the client goes on waiting.
                    if (s.hangUp) {
                        keep = false;
                    } else if (!s.silent) {
                        if (s.error != 0) {
                            const size_t junk = s.frameLen > 0 ? static_cast<size_t>(s.frameLen) : 0;
                            WriteFull(c, ReplyFrame(s.error, std::vector<uint8_t>(junk, 0xAB)));
                        } else if (s.frameLen >= 0) {
                            WriteFull(c, ReplyFrame(0, std::vector<uint8_t>(static_cast<size_t>(s.frameLen), 0xAB)));
                        } else {
                            if ((f.code == ep::kIoctlGet || f.code == ep::kIoctlSet) && f.buf.size() >= 28) {
                                uint8_t* b = f.buf.data();
                                const size_t dataLen = f.buf.size() - 28;
                                uint32_t off = ep::load_le32(b + ep::kBlockOutOffset);
                                if (s.outOffset >= 0) {
                                    off = static_cast<uint32_t>(s.outOffset);
                                    ep::store_le32(b + ep::kBlockOutOffset, off);
                                }
                                // Reply bytes are cut at the end of the data area. With 16 data
                                // bytes, offset 12 and a payload of 8, only 4 are written, yet
                                // outLen still reports 8 unless the script sets it.
                                for (size_t k = 0; k < s.payload.size() && off + k < dataLen; ++k)
                                    b[28 + off + k] = s.payload[k];
                                const uint32_t outLen =
                                    s.outLen >= 0 ? static_cast<uint32_t>(s.outLen) : static_cast<uint32_t>(s.payload.size());
                                ep::store_le32(b + ep::kBlockOutLen, outLen);
                                ep::store_le32(b + ep::kBlockStatus, s.status);
                            }
                            WriteFull(c, ReplyFrame(0, f.buf));
                        }
                    }
                }
            }
            if (!keep) {
                ::close(c);
                conns.erase(std::find(conns.begin(), conns.end(), c));
                break;  // the fd list changed; poll again
            }
        }
    }
    for (int c : conns) ::close(c);
}

Block ParseBlock(const std::vector<uint8_t>& buf) {
    Block b{};
    if (buf.size() < 28) return b;
    const uint8_t* p = buf.data();
    b.dest = ep::load_le16(p);
    b.msgId = ep::load_le16(p + 2);
    b.reserved = ep::load_le32(p + 4);
    b.inLen = ep::load_le32(p + 8);
    b.outOffset = ep::load_le32(p + 12);
    b.outMax = ep::load_le32(p + 16);
    b.outLen = ep::load_le32(p + 20);
    b.status = ep::load_le32(p + 24);
    // The stated length is capped by what the frame really holds: a 40-byte buffer that claims 100
    // request bytes yields 12.
    const size_t n = std::min<size_t>(b.inLen, buf.size() - 28);
    b.payload.assign(p + 28, p + 28 + n);
    return b;
}

// Drops every character that is not a hex digit, not just spaces, and ignores an odd digit at the
// end. An "0x" prefix would leave its 0 behind and shift the pairs: "0x01" gives the single byte
// 00.
std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char ch : text) {
        if (std::isxdigit(static_cast<unsigned char>(ch))) digits += ch;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        s += buf;
    }
    return s;
}

}  // namespace horix_test
