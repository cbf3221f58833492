// SPDX-License-Identifier: MIT
// `ssh HOST lumetractl bridge` as the stream to another host's lumetrad.
#include "ssh_daemon_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

// Runs ssh as a child process and keeps one end of a socket pair as the stream to the far daemon.
// Connect closes whatever an earlier call left, checks the host, makes the pair and a pipe for
// standard error, and sets child_, fd_ and errorFd_ only once the spawn has succeeded. When the
// stream ends, GoneReason drains the pipe, reaps the child and turns its last words or its exit
// status into one line. child_ and errorFd_ are -1 when there is nothing to end or close.
extern char** environ;

namespace lumetra {
namespace {

constexpr std::size_t kErrorsKept = 4096;

// The last line of `text` that is not blank, without its line end.
std::string LastLine(const std::string& text) {
    // Trailing line ends and blanks are skipped first, so the newline search starts inside the
    // last real line. For "a\nbad key\r\n", end is 8, newline 1 and start 2, which gives the seven
    // characters "bad key".
    const std::size_t end = text.find_last_not_of("\r\n\t ");
    if (end == std::string::npos) return {};
    const std::size_t newline = text.rfind('\n', end);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, end + 1 - start);
}

}  // namespace

std::optional<std::string> SshHostRefusal(const std::string& host) {
    if (host.empty()) return "the host is empty";
    if (host.front() == '-') return "the host may not begin with '-': " + host;
    // The unsigned type matters: where char is signed, a byte of 0x80 or more would be negative
    // and count as a control character.
    for (unsigned char c : host)
        if (c <= ' ' || c == 0x7f) return "the host may not hold blanks or control characters";
    return std::nullopt;
}

std::vector<std::string> SshDaemonLink::Argv() const {
    std::vector<std::string> argv{"ssh", "-T"};
    if (const char* config = std::getenv("LUMETRA_SSH_CONFIG"); config != nullptr && *config != '\0')
        argv.insert(argv.end(), {"-F", config});
    if (batchMode_) argv.insert(argv.end(), {"-o", "BatchMode=yes"});
    // The "--" ends ssh's own options, so the host after it is read as the destination.
    argv.insert(argv.end(), {"--", host_, "lumetractl", "bridge"});
    return argv;
}

std::string SshDaemonLink::Connect() {
    Close();
    if (auto why = SshHostRefusal(host_)) return *why;
    int stream[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stream) != 0)
        return std::string("socketpair: ") + std::strerror(errno);
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        // Saved first, because close may change errno before the message is built.
        const int e = errno;
        close(stream[0]);
        close(stream[1]);
        return std::string("pipe: ") + std::strerror(e);
    }
    // The child's standard input and output are its end of the stream; the copies made for it
    // lose close-on-exec, the originals close at exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stream[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stream[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // ssh starts with the signals as a fresh program has them, whatever this one blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // A signal this program ignores would stay ignored across exec, so these three go back to
    // their default action.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::vector<std::string> words = Argv();
    std::vector<char*> argv;
    // The pointers lead into words, which must stay unchanged until the spawn has returned.
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent gives up its copies of the child's ends. While it held them, neither the stream
    // nor the error pipe would reach its end when ssh exits.
    close(stream[1]);
    close(errors[1]);
    if (spawned != 0) {
        close(stream[0]);
        close(errors[0]);
        return std::string("cannot run ssh: ") + std::strerror(spawned);
    }
    child_ = pid;
    fd_ = stream[0];
    errorFd_ = errors[0];
    (void)fcntl(errorFd_, F_SETFL, O_NONBLOCK);
    errors_.clear();
    return {};
}

void SshDaemonLink::TakeErrors() {
    char buffer[1024];
    for (ssize_t n; errorFd_ >= 0 && (n = read(errorFd_, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return;
            break;
        }
        errors_.append(buffer, static_cast<std::size_t>(n));
        // Only the newest bytes stay: 4000 held plus 1000 read makes 5000, so the oldest 904 go.
        if (errors_.size() > kErrorsKept) errors_.erase(0, errors_.size() - kErrorsKept);
    }
    // Its end, or an error: nothing more to come.
    close(errorFd_);
    errorFd_ = -1;
}

int SshDaemonLink::EndChild() {
    if (child_ <= 0) return -1;
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(child_, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // Zero means the child is still running. One that has already ended is reaped above without a
    // signal and so keeps its own exit status.
    if (reaped == 0) {
        kill(child_, SIGTERM);
        while ((reaped = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    child_ = -1;
    return reaped > 0 ? status : -1;
}

void SshDaemonLink::Close() {
    DaemonLink::Close();
    if (errorFd_ >= 0) close(errorFd_);
    errorFd_ = -1;
    EndChild();
}

std::string SshDaemonLink::GoneReason() {
    DaemonLink::Close();
    // ssh says why as it ends: read its standard error to its end, within a bound.
    using Steady = std::chrono::steady_clock;
    const auto end = Steady::now() + std::chrono::milliseconds(kFarewellMs);
    while (errorFd_ >= 0) {
        TakeErrors();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count();
        if (errorFd_ < 0 || left <= 0) break;
        pollfd p{errorFd_, POLLIN, 0};
        (void)poll(&p, 1, static_cast<int>(left));
    }
    // Taken before Close, which would reap the child and drop its status.
    const int status = EndChild();
    Close();
    if (std::string line = LastLine(errors_); !line.empty()) return line;
    if (status >= 0 && WIFEXITED(status))
        return "lumetrad went away (ssh ended with status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "lumetrad went away (ssh ended)";
}

}  // namespace lumetra
