// SPDX-License-Identifier: MIT
// The control socket server and its command-line client.
#include "control_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "control_commands.h"
#include "sim_log.h"
#include "unix_socket.h"

namespace horixsim {

namespace {

// A control client gets this long to send its line, so that a stuck one cannot block others.
constexpr int kIdleMs = 5000;
// Tested before each read, and a read adds at most 256 bytes, so what is held for one client never
// exceeds 1024 + 256 = 1280 bytes.
constexpr size_t kMaxLine = 1024;

}  // namespace

ControlServer::ControlServer(Sim& sim) : sim_(sim), path_(sim.opt.dir + "/horix-sim.ctl") {}

// Covers a server that was opened but never joined; Join sets listenFd_ to -1, so the descriptor
// is not closed twice. After Start, Join must run first, because destroying a thread that is still
// joinable ends the program.
ControlServer::~ControlServer() {
    if (listenFd_ >= 0) close(listenFd_);
}

bool ControlServer::Open(std::string* why) {
    // The control socket changes the emulator: owner only, whatever the board sockets get.
    listenFd_ = ListenUnix(path_, 0600, why);
    return listenFd_ >= 0;
}

void ControlServer::Start() { thread_ = std::thread([this] { Loop(); }); }

// The thread is joined before the descriptor is closed, since Loop still waits on it. A second
// call finds nothing left to do.
void ControlServer::Join() {
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
        unlink(path_.c_str());
    }
}

void ControlServer::Loop() {
    AcceptTrouble trouble("control");
    while (WaitReadable(listenFd_, sim_.stopFd, -1)) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (!trouble.After(errno, sim_.stopFd)) break;
            continue;
        }
        Serve(fd);
        close(fd);
    }
}

// Lines on one connection are answered in order: "a\nb\n" arriving in one read gets two answers
// before the next read. Loop serves clients one at a time, so the next client waits until this
// returns.
void ControlServer::Serve(int fd) {
    std::string buf;
    for (;;) {
        size_t nl = buf.find('\n');
        if (nl != std::string::npos) {
            std::string line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            SIM_TRACE("control: %s", line.c_str());
            std::string answer = RunControl(sim_, line) + "\n";
            if (!WriteFull(fd, answer.data(), answer.size(), sim_.stopFd)) return;
            continue;
        }
        if (buf.size() > kMaxLine) {
            const char kTooLong[] = "ERR line too long\n";
            WriteFull(fd, kTooLong, sizeof kTooLong - 1, sim_.stopFd);
            return;
        }
        if (!WaitReadable(fd, sim_.stopFd, kIdleMs)) return;
        char chunk[256];
        ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        // Covers both a closed connection and a read error; text without a newline is dropped
        // unanswered.
        if (got <= 0) return;
        buf.append(chunk, static_cast<size_t>(got));
    }
}

// Returns 0 for an answer that begins with "OK", 1 for any other answer, and 2 when connecting
// fails or nothing comes back.
int RunCtlClient(const std::string& dir, const std::string& line) {
    std::string why;
    int fd = ConnectUnix(dir + "/horix-sim.ctl", &why);
    if (fd < 0) {
        std::fprintf(stderr, "horix-sim ctl: %s (is horix-sim running with this device dir?)\n", why.c_str());
        return 2;
    }
    std::string out = line + "\n";
    std::string answer;
    if (WriteFull(fd, out.data(), out.size(), -1)) {
        char c;
        while (WaitReadable(fd, -1, 10000) && recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    }
    close(fd);
    if (answer.empty()) {
        std::fprintf(stderr, "horix-sim ctl: no answer\n");
        return 2;
    }
    std::printf("%s\n", answer.c_str());
    return answer.rfind("OK", 0) == 0 ? 0 : 1;
}

}  // namespace horixsim
