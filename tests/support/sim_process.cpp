// horix-sim as a child process of a test, and a small helper to run programs.
#include "sim_process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumetra::test {
namespace {

std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> v;
    for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

// Reads everything from the fds until both close or the deadline passes.
void Collect(int outFd, int errFd, std::string* out, std::string* err, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            std::string* to = i == 0 ? out : err;
            if (to) to->append(buf, static_cast<size_t>(n));
        }
    }
}

}  // namespace

std::string SimBinary() {
    const char* p = std::getenv("HORIX_SIM");
    return p ? p : "horix-sim";
}

SimProcess::~SimProcess() { Stop(); }

bool SimProcess::Start(const std::vector<std::string>& args) {
    char tmpl[] = "/tmp/lumetra-test.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return false;
    dir_ = tmpl;
    ::setenv("HORIX_DEVICE_DIR", dir_.c_str(), 1);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> all = {SimBinary(), "--dir", dir_};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        auto argv = Argv(all);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    ::close(out[1]);
    // The emulator prints its control socket last, once every endpoint listens.
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[1024];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
        ready = seen.find("control: ") != std::string::npos &&
                seen.find('\n', seen.find("control: ")) != std::string::npos;
    }
    ::close(out[0]);
    if (!ready) Stop();
    return ready;
}

void SimProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}

std::string SimProcess::Ctl(const std::vector<std::string>& args, bool* ok) const {
    std::vector<std::string> all = {SimBinary(), "ctl", "--dir", dir_};
    all.insert(all.end(), args.begin(), args.end());
    std::string out, err;
    const int rc = RunProgram(all, &out, &err);
    if (ok) *ok = rc == 0;
    return out + err;
}

int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err,
               const std::string& input, const std::vector<std::string>& env) {
    int o[2], e[2], in[2];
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
    std::string sink;
    Collect(o[0], e[0], out ? out : &sink, err ? err : &sink, 60);
    ::close(o[0]);
    ::close(e[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lumetra::test
