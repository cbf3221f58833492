// SPDX-License-Identifier: MIT
// Writes arbitrary bytes to the emulator's module on its pseudo-terminal, as a host on the
// serial line could: the line reader, its checksum check and the command handler behind it.
// After the fuzzer's bytes a line end and a version request follow; its reply shows that the
// module has taken everything before it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "line_framing.h"
#include "serial_face.h"
#include "sim_fixture.h"

namespace {

// Reads what the module sends until a version reply has come, or `boundMs` has passed
// without one (a line the module drops on purpose, e.g. when the host overruns it).
void ReadUntilVersionReply(int fd, int boundMs) {
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[1024];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) continue;
        seen.append(buf, static_cast<size_t>(n));
        if (seen.find("version,REP") != std::string::npos) return;
        if (seen.size() > 4096) seen.erase(0, seen.size() - 64);
    }
}

void Drain(int fd) {
    char buf[1024];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int host = [] {
        horixsim::Sim& sim = horixsim::fuzz::TheSim(1, 1);
        auto* face = new horixsim::SerialFace(sim);
        std::string why;
        if (!face->Open(&why)) std::abort();
        face->Start();
        const int fd = open(face->PtsPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) std::abort();
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
        return fd;
    }();
    static const std::string probe = "\r\n" + lumetra::FrameLine("version,GET");

    Drain(host);
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = write(host, data + sent, size - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else {
            pollfd p{host, POLLOUT, 0};
            poll(&p, 1, 20);
            Drain(host);  // the module's replies must not fill the line back to it
        }
    }
    if (write(host, probe.data(), probe.size()) != static_cast<ssize_t>(probe.size())) std::abort();
    ReadUntilVersionReply(host, 500);
    return 0;
}
