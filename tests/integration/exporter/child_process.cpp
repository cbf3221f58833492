// SPDX-License-Identifier: MIT
// Child processes and a small HTTP client.
#include "child_process.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Launches a program with its output captured in a log file, stops it again, and talks to it over
// loopback HTTP. The process methods share the child's pid: a positive value means a child not yet
// reaped, and Running() and Stop() set it to -1 once waitpid has collected it. The free functions
// keep no state; they pick a port, fetch a page with one overall time limit and escape text for a
// URL.
extern char** environ;

namespace lumetra::test {

// The pointer arrays are built before the fork and point into argv and envCopy, so neither may
// change until execve. True means only that the fork worked: a program that can't be executed
// shows up later as a child that exited with 127.
bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& logPath) {
    logPath_ = logPath;
    std::vector<std::string> envCopy;
    for (char** e = environ; *e != nullptr; ++e) envCopy.emplace_back(*e);
    envCopy.insert(envCopy.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envCopy) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Close-on-exec drops this descriptor in the new program, while the dup2 copies on stdout and
    // stderr stay open.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        ::execve(args[0], args.data(), envp.data());
        std::_Exit(127);
    }
    ::close(log);
    return pid_ > 0;
}

bool ChildProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // WNOHANG gives 0 while the child lives; a match means it has ended and is now reaped, its
    // exit status dropped.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
}

void ChildProcess::Stop() {
    // Also keeps a pid of -1 away from kill, which would signal every process it may.
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Up to 1000 waits of 10 ms give the child about 10 s to end on SIGTERM before SIGKILL.
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ChildProcess::Log() const {
    std::ifstream f(logPath_);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back; 0 is returned
// on failure.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool HttpGet(int port, const std::string& path, std::string* body, int seconds) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Clamped at 0 because poll takes a negative timeout as no limit.
    auto left = [&] {
        return static_cast<int>(std::max<long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    };
    std::string reply;
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t errLen = sizeof err;
        // A failed connect also wakes poll, so SO_ERROR tells whether the connection stands.
        if (::poll(&p, 1, left()) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0) {
            const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
            while (ok) {
                p = {fd, POLLIN, 0};
                if (::poll(&p, 1, left()) != 1) {
                    ok = false;
                    break;
                }
                char buf[8192];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                // The server closing the connection marks the end of the reply, and is the only
                // way out of the loop with ok still true.
                if (n == 0) break;
                if (n < 0) {
                    ok = errno == EAGAIN || errno == EINTR;
                    continue;
                }
                reply.append(buf, static_cast<size_t>(n));
            }
        }
    }
    ::close(fd);
    if (!ok || (reply.compare(0, 9, "HTTP/1.0 ") != 0 && reply.compare(0, 9, "HTTP/1.1 ") != 0)) return false;
    // The status code follows the 9 characters of "HTTP/1.1 "; with anything but 200, body is left
    // untouched.
    if (reply.compare(9, 3, "200") != 0) return false;
    const auto at = reply.find("\r\n\r\n");
    if (at == std::string::npos) return false;
    *body = reply.substr(at + 4);
    return true;
}

std::string UrlEncode(const std::string& text) {
    std::string out;
    // Unsigned, since isalnum is undefined for negative values; a space becomes %20 and the UTF-8
    // bytes C3 A9 become %C3%A9.
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace lumetra::test
