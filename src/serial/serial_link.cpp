// SPDX-License-Identifier: MIT
// Serial link on POSIX termios: works on real ttys and on pseudo-terminals alike.
#include "serial_link.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace lumetra {

namespace {

constexpr lumetra::Clock::Ms kByteWriteBound{1000};
// Granularity of the wait for room in the output queue; the queue drains about 11 bytes per
// millisecond at 115200 baud, so a byte never waits much longer than it must.
constexpr lumetra::Clock::Ms kWriteRetryStep{1};

bool ConfigureLine(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    // Raw 8N1 without flow control: Linux needs every part of the line set, not just the speed.
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // Reads come back at once with what is queued.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

void Release(int fd) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

}  // namespace

SerialLink::SerialLink(lumetra::Clock& clock) : clock_(clock) {}

SerialLink::~SerialLink() { Close(); }

std::string SerialLink::DevicePath(std::string_view portName) {
    // Names written the old way (\\.\ttyS0 or //./ttyS0) mean the same port.
    for (std::string_view prefix : {std::string_view("\\\\.\\"), std::string_view("//./")}) {
        while (portName.substr(0, prefix.size()) == prefix) portName.remove_prefix(prefix.size());
    }
    if (portName.empty() || portName == "." || portName == "..") return {};
    if (portName.find('\0') != std::string_view::npos) return {};
    if (portName.find('/') != std::string_view::npos) return std::string(portName);
    return "/dev/" + std::string(portName);
}

bool SerialLink::Open(std::string_view portName) {
    if (IsOpen()) return true;
    const std::string path = DevicePath(portName);
    openError_ = ENOENT;
    if (path.empty()) return false;

    // Non-blocking so that neither a modem line nor a full output queue can hold the open or
    // a write; O_NOCTTY so the port never becomes our controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openError_ = errno;
        return false;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        openError_ = ENOTTY;
        return false;
    }
    // The port is ours alone while we hold its lock. The lock belongs to this open descriptor
    // and goes with it, however the process ends (even killed): the terminal's exclusive mode
    // would outlive a killed holder on a pseudo-terminal whose other side stays open, and
    // refuse every later open but root's.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        openError_ = EBUSY;
        return false;
    }
    if (!ConfigureLine(fd)) {
        openError_ = errno != 0 ? errno : EIO;
        Release(fd);
        return false;
    }
    // Whatever arrived before the port was ours belongs to nobody.
    ::tcflush(fd, TCIFLUSH);
    fd_ = fd;
    lost_ = false;
    openError_ = 0;
    return true;
}

void SerialLink::MarkLost() {
    Close();
    lost_ = true;
}

bool SerialLink::HungUp() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int SerialLink::Write(const void* bytes, int count) {
    if (!IsOpen() || count <= 0 || bytes == nullptr) return 0;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < count; ++i) {
        const auto deadline = clock_.Now() + kByteWriteBound;
        for (;;) {
            ssize_t n = ::write(fd_, p + i, 1);
            if (n == 1) break;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                MarkLost();
                return -1;
            }
            // The output queue is full: wait for room, at most the byte's bound.
            if (clock_.Now() >= deadline) return -1;
            clock_.SleepFor(kWriteRetryStep);
        }
    }
    return count;
}

int SerialLink::QueuedInput() {
    if (!IsOpen()) return 0;
    int queued = 0;
    if (::ioctl(fd_, FIONREAD, &queued) != 0 || queued < 0) return 0;
    return queued;
}

int SerialLink::Read(void* dest, int max) {
    if (!IsOpen() || dest == nullptr || max <= 0) return 0;
    const int queued = QueuedInput();
    if (queued == 0) {
        // Nothing queued may also mean nothing will ever come: a hung-up port.
        if (HungUp()) {
            MarkLost();
            return -1;
        }
        return 0;
    }
    const int want = queued < max ? queued : max;
    ssize_t n;
    do {
        n = ::read(fd_, dest, static_cast<size_t>(want));
    } while (n < 0 && errno == EINTR);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    MarkLost();
    return -1;
}

void SerialLink::Close() {
    if (fd_ < 0) return;
    Release(fd_);
    fd_ = -1;
}

}  // namespace lumetra
