// SPDX-License-Identifier: MIT
// A tiny board endpoint program for the install test: answers every frame at once.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "horix_endpoint_proto.h"
#include "horix_marshal.h"
#include "horix_shapes.h"

namespace ep = horix::endpoint;

namespace {

// A stream socket may hand over fewer bytes than asked for, so this reads on until n bytes are in.
// End of stream and a read error both give false; n of 0 gives true without a read, as for a frame
// with no payload.
bool ReadFull(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Fills a get reply with recognisable values: 32-bit fields count up from 1, raw blocks
// repeat "HRX0". Groups of one are walked as plain fields.
uint32_t FillReply(const horix::MessageShape* m, uint8_t* data, uint32_t outMax) {
    if (m == nullptr || m->repDesc == nullptr) return 0;
    const uint8_t* d = m->repDesc;
    const uint32_t size = HORIX_descSize(d);
    if (size > outMax) return 0;
    // Lays the pattern over the whole reply first. The walk below overwrites the 32-bit fields and
    // merely steps over blocks, so those keep it; an unknown descriptor code ends the walk and
    // leaves the rest as pattern.
    for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>("HRX0"[i % 4]);
    uint32_t at = 0, value = 1;
    for (size_t pos = 0; pos < horix::kDescMaxLength && at < size;) {
        if (d[pos] == 0x04) {
            horix::store_be32(data + at, value++);
            at += 4;
            pos += 1;
        } else if (d[pos] == horix::kDescBlock) {
            // The block's length stands in two bytes, high byte first: 1 and 2 give 258.
            at += d[pos + 1] * 256u + d[pos + 2];
            pos += 3;
        } else if (d[pos] == horix::kDescGroup && d[pos + 1] == 1) {
            pos += 2;
        } else if (d[pos] == horix::kDescEnd) {
            pos += 1;
        } else {
            break;
        }
    }
    return size;
}

void Serve(int c) {
    for (;;) {
        uint8_t head[8];
        if (!ReadFull(c, head, 8)) return;
        const uint32_t code = ep::load_le32(head);
        const uint32_t len = ep::load_le32(head + 4);
        // Checked before the buffer is allocated, so that a huge announced length costs no memory;
        // the connection ends instead.
        if (len > ep::kMaxFrameLength) return;
        std::vector<uint8_t> buf(len);
        if (!ReadFull(c, buf.data(), len)) return;
        if ((code == ep::kIoctlGet || code == ep::kIoctlSet) && len >= ep::kBlockHeaderSize) {
            uint8_t* b = buf.data();
            const uint16_t msgId = ep::load_le16(b + ep::kBlockMsgId);
            const uint32_t inLen = ep::load_le32(b + ep::kBlockInLen);
            const uint32_t outMax = ep::load_le32(b + ep::kBlockOutMax);
            uint32_t outLen = 0;
            // Data goes back only when header, input and output room fill the frame exactly.
            // Otherwise outLen stays 0, still with status 0.
            if (code == ep::kIoctlGet && ep::kBlockHeaderSize + inLen + outMax == len) {
                const uint8_t cat = static_cast<uint8_t>(msgId >> 8), act = static_cast<uint8_t>(msgId);
                const auto* m = horix::FindMessageShape(cat, act, 0);
                // Time variants: the request names the format, and the reply follows it.
                if (m != nullptr && m->format >= 0 && 4u * (m->formatWord + 1) <= inLen) {
                    // formatWord counts 32-bit words of the input: word 1 needs inLen of at least
                    // 8 and is read from bytes 4 to 7.
                    const uint32_t format = horix::load_be32(b + ep::kBlockData + 4 * m->formatWord);
                    m = horix::FindMessageShape(cat, act, 0, format);
                }
                // The reply's data follows the request's input in the same buffer, which is then
                // sent back whole.
                outLen = FillReply(m, b + ep::kBlockData + inLen, outMax);
            }
            ep::store_le32(b + ep::kBlockOutLen, outLen);
            ep::store_le32(b + ep::kBlockStatus, 0);
        } else if (code == ep::kIoctlBoardProps && len == 4) {
            ep::store_le32(buf.data(), 0x00010002);
        }
        // Any other code gets its own payload back unchanged behind the new head.
        std::vector<uint8_t> reply(8 + len);
        ep::store_le32(reply.data(), 0);
        ep::store_le32(reply.data() + 4, len);
        if (len > 0) std::memcpy(reply.data() + 8, buf.data(), len);
        // MSG_NOSIGNAL turns a peer that has gone into a failed send instead of a SIGPIPE that
        // would end the program.
        if (::send(c, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOCKET\n", argv[0]);
        return 2;
    }
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", argv[1]);
    ::unlink(argv[1]);
    // bind fails on a path that exists, hence the unlink before it.
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0) {
        std::perror("test endpoint");
        return 1;
    }
    // Clients are served one after another; the next waits in the listen queue until Serve
    // returns.
    for (;;) {
        const int c = ::accept(s, nullptr, nullptr);
        if (c < 0) continue;
        Serve(c);
        ::close(c);
    }
}
