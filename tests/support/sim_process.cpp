// SPDX-License-Identifier: MIT
// horix-sim as a child process of a test, and a small helper to run programs.
#include "sim_process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumetra::test {
namespace {

// Runs the emulator and other programs as child processes and gathers their output and exit codes.
// SimProcess::Start makes a new directory, launches the emulator there and reads its standard
// output until the control line is complete; Ctl then runs the same binary with that directory to
// send commands, and Stop ends the emulator and searches its saved standard error. RunProgram
// serves the one-off runs: it passes input, collects both outputs until they close or time runs
// out, then reaps the child.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> v;
    for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

// Reads both fds until they close or the deadline passes.
void Collect(int outFd, int errFd, std::string* out, std::string* err, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // The 200 ms limit brings the loop back to the deadline check even when the child writes
        // nothing.
        if (::poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                // poll skips negative descriptors, so a closed stream no longer wakes the loop
                // while the other is still being read.
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? out : err)->append(buf, static_cast<size_t>(n));
        }
    }
}

// Waits for the child; a child still running after `seconds` is killed and counts as -1.
int Reap(pid_t pid, int seconds) {
    int status = 0;
    // Polls every 10 ms, a hundred times for each second asked for: 5 seconds gives 500 tries. A
    // child ended by a signal also yields -1, so only a normal exit gives its own code.
    for (int i = 0; i < seconds * 100; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

}  // namespace

std::string SimBinary() {
    const char* p = std::getenv("HORIX_SIM");
    if (p != nullptr && *p != '\0') return p;
#ifdef HORIX_SIM_DEFAULT
    return HORIX_SIM_DEFAULT;
#else
    return "horix-sim";
#endif
}

SimProcess::~SimProcess() {
    Stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool SimProcess::Start(std::vector<std::string> args) {
    // A start after a stop is a fresh emulator: nothing of the one before counts.
    out_.clear();
    if (!dir_.empty() && !Running()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    char tmpl[] = "/tmp/lumetra-test.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return false;
    dir_ = tmpl;
    ::setenv("HORIX_DEVICE_DIR", dir_.c_str(), 1);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    if (!macPassword_.empty()) {
        const std::string file = dir_ + "/mac-password";
        std::ofstream password(file);
        password << macPassword_ << '\n';
        if (!password.flush()) return false;
        args.insert(args.begin(), {"--mac-password-file", file});
    }
    // Goes in front of a password option added above, so the command line then reads binary,
    // --dir, directory, --mac-password-file, file, and last the caller's arguments.
    args.insert(args.begin(), {SimBinary(), "--dir", dir_});
    const std::string errFile = dir_ + "/sim.stderr";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        // Set in the child after the fork, so the limit binds the emulator and not the test
        // program.
        if (fdLimit_ > 0) {
            const rlimit lim{static_cast<rlim_t>(fdLimit_), static_cast<rlim_t>(fdLimit_)};
            ::setrlimit(RLIMIT_NOFILE, &lim);
        }
        auto argv = Argv(args);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    ::close(out[1]);
    // The emulator prints its control socket last, once every endpoint listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The newline is required as well, because one read can end in the middle of the control line.
    auto ready = [this] {
        const auto at = out_.find("control: ");
        return at != std::string::npos && out_.find('\n', at) != std::string::npos;
    };
    while (pid_ > 0 && !ready() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[1024];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        out_.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (!ready()) Stop();
    return Running();
}

std::string SimProcess::Errors() const {
    std::ifstream errors(dir_ + "/sim.stderr");
    return std::string((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
}

int SimProcess::Stop(int seconds) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    // Reaped before Errors is read, so that a report written while the emulator exits is included.
    const int code = Reap(pid_, seconds);
    pid_ = -1;
    // A sanitizer report from the emulator is a failure of the test that ran it.
    const std::string text = Errors();
    if (text.find("Sanitizer") != std::string::npos || text.find("runtime error") != std::string::npos) {
        std::fprintf(stderr, "horix-sim reported:\n%s\n", text.c_str());
        std::abort();
    }
    return code;
}

// Returns standard output followed by standard error, so a caller sees the error text even without
// `ok`, which is set true only for exit code 0.
std::string SimProcess::Ctl(const std::vector<std::string>& args, bool* ok) const {
    std::vector<std::string> all = {SimBinary(), "ctl", "--dir", dir_};
    all.insert(all.end(), args.begin(), args.end());
    std::string out, err;
    const int rc = RunProgram(all, &out, &err);
    if (ok) *ok = rc == 0;
    return out + err;
}

// Splits on whitespace, so "fault drop=8" becomes two arguments and no single argument can hold a
// space.
std::string SimProcess::CtlLine(const std::string& line) const {
    std::istringstream words(line);
    std::vector<std::string> args{std::istream_iterator<std::string>(words),
                                  std::istream_iterator<std::string>()};
    std::string answer = Ctl(args);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err,
               const std::string& input, const std::vector<std::string>& env, int seconds) {
    int o[2], e[2], in[2];
    // Close-on-exec keeps the spare pipe ends out of the new program: a copy of the input's write
    // end there would stop it from seeing end of input. dup2 clears the flag on the standard
    // descriptors.
    if (::pipe2(o, O_CLOEXEC) || ::pipe2(e, O_CLOEXEC) || ::pipe2(in, O_CLOEXEC)) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(o[1], STDOUT_FILENO);
        ::dup2(e[1], STDERR_FILENO);
        ::dup2(in[0], STDIN_FILENO);
        for (const auto& kv : env) ::putenv(const_cast<char*>(kv.c_str()));
        auto args = Argv(argv);
        ::execv(args[0], args.data());
        std::_Exit(127);
    }
    ::close(o[1]);
    ::close(e[1]);
    ::close(in[0]);
    if (!input.empty()) {
        ssize_t w = ::write(in[1], input.data(), input.size());
        (void)w;
    }
    ::close(in[1]);
    std::string sinkOut, sinkErr;
    Collect(o[0], e[0], out ? out : &sinkOut, err ? err : &sinkErr, seconds);
    ::close(o[0]);
    ::close(e[0]);
    // By now both outputs have closed or the deadline has passed, so one more second is enough:
    // with `seconds` at 5, a program that hangs is killed after about 6 and the result is -1.
    return Reap(pid, 1);
}

int RunSimToEnd(std::vector<std::string> args, std::string* err, int seconds) {
    args.insert(args.begin(), SimBinary());
    std::string out;
    return RunProgram(args, &out, err, {}, {}, seconds);
}

}  // namespace lumetra::test
