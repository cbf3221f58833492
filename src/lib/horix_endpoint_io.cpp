// SPDX-License-Identifier: MIT
// Socket side of the board endpoint: connect, send one frame, read its reply within the bound.
#include "horix_endpoint_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "clock.h"
#include "horix_endpoint_proto.h"

namespace horix {
namespace {

using Ms = std::chrono::milliseconds;

// A wait frame has no bound; the clock is asked again after each slice.
constexpr Ms kUnboundedSlice{3600 * 1000};
// How often a connect refused for a full listen queue is tried again.
constexpr Ms kConnectRetryStep{20};

bool SendAll(int fd, iovec* iov, int count) {
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(count);
    while (msg.msg_iovlen > 0) {
        // MSG_NOSIGNAL: a vanished endpoint is a failed call, not a SIGPIPE for the caller.
        const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t left = static_cast<size_t>(n);
        while (msg.msg_iovlen > 0 && left >= msg.msg_iov->iov_len) {
            left -= msg.msg_iov->iov_len;
            ++msg.msg_iov;
            --msg.msg_iovlen;
        }
        if (msg.msg_iovlen > 0) {
            msg.msg_iov->iov_base = static_cast<uint8_t*>(msg.msg_iov->iov_base) + left;
            msg.msg_iov->iov_len -= left;
        }
    }
    return true;
}

using TimePoint = lumetra::Clock::TimePoint;

// Reads into head[0, 8) then buf[0, len) until `need` bytes in all have arrived; *got counts them.
// False when the peer goes or the deadline passes (a negative bound never passes).
bool ReadAtLeast(int fd, uint8_t* head, uint8_t* buf, size_t len, size_t need, size_t* got,
                 lumetra::Clock& clock, TimePoint deadline, bool bounded) {
    const size_t headLen = endpoint::kReplyHeaderSize;
    while (*got < need) {
        Ms slice = kUnboundedSlice;
        if (bounded) {
            const auto left = std::chrono::ceil<Ms>(deadline - clock.Now());
            if (left.count() <= 0) return false;
            slice = left;
        }
        if (!clock.WaitReadable(fd, slice)) continue;
        iovec iov[2];
        int count = 0;
        if (*got < headLen) iov[count++] = {head + *got, headLen - *got};
        const size_t bodyDone = *got > headLen ? *got - headLen : 0;
        if (bodyDone < len) iov[count++] = {buf + bodyDone, len - bodyDone};
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<size_t>(count);
        const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return false;
        }
        *got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int ConnectEndpoint(const char* path, lumetra::Clock& clock, Ms bound) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t len = std::strlen(path);
    if (len >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path, len + 1);
    // Non-blocking: an endpoint that stops accepting (its listen queue full) must not hold the
    // open past the reply bound.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const auto fail = [fd](int error) {
        ::close(fd);
        errno = error;
        return -1;
    };
    const TimePoint deadline = clock.Now() + bound;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EINPROGRESS) {
            // The connection completes in the background: wait for it to become writable.
            const auto left = std::chrono::ceil<Ms>(deadline - clock.Now());
            pollfd p{fd, POLLOUT, 0};
            const int n = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (n <= 0) return fail(ETIMEDOUT);
            int soError = 0;
            socklen_t soLen = sizeof soError;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &soLen) != 0) return fail(errno);
            if (soError != 0) return fail(soError);
            break;
        }
        // A Unix socket whose queue is full refuses at once with EAGAIN: try again shortly.
        if (error != EAGAIN) return fail(error);
        const auto left = std::chrono::ceil<Ms>(deadline - clock.Now());
        if (left.count() <= 0) return fail(ETIMEDOUT);
        clock.SleepFor(std::min(left, kConnectRetryStep));
    }
    // The exchanges wait through the clock; the descriptor itself blocks again.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
    return fd;
}

ExchangeResult ExchangeFrame(int fd, uint32_t code, uint8_t* buf, uint32_t len, lumetra::Clock& clock,
                             Ms bound) {
    uint8_t head[endpoint::kRequestHeaderSize];
    endpoint::store_le32(head, code);
    endpoint::store_le32(head + 4, len);
    iovec out[2] = {{head, sizeof head}, {buf, len}};
    if (!SendAll(fd, out, len > 0 ? 2 : 1)) return ExchangeResult::Broken;

    // Only one request is ever outstanding, so the reply is read straight into buf: a reply of
    // any other length is refused below, and the reads never reach past buf[len).
    const bool bounded = bound.count() >= 0;
    const TimePoint deadline = bounded ? clock.Now() + bound : TimePoint{};
    uint8_t replyHead[endpoint::kReplyHeaderSize];
    size_t got = 0;
    if (!ReadAtLeast(fd, replyHead, buf, len, sizeof replyHead, &got, clock, deadline, bounded))
        return ExchangeResult::Broken;
    const uint32_t error = endpoint::load_le32(replyHead);
    const uint32_t replyLen = endpoint::load_le32(replyHead + 4);
    if (error != 0) {
        // A failed reply carries no buffer; anything else leaves the stream out of step.
        return replyLen == 0 && got == sizeof replyHead ? ExchangeResult::Failed : ExchangeResult::Broken;
    }
    if (replyLen != len) return ExchangeResult::Broken;
    if (!ReadAtLeast(fd, replyHead, buf, len, sizeof replyHead + len, &got, clock, deadline, bounded))
        return ExchangeResult::Broken;
    return ExchangeResult::Completed;
}

}  // namespace horix
