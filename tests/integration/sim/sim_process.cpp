// Starting and stopping horix-sim for the integration tests.
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::string MakeDir() {
    char tmpl[] = "/tmp/horix-sim-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// Forks horix-sim with args; its stdout comes back through *outFd, its stderr through *errFd
// or, when errFile is given, into that file.
pid_t Spawn(const std::vector<std::string>& args, int* outFd, int* errFd, const std::string& errFile = "") {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int errTo = errFile.empty() ? err[1] : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errTo, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(HORIX_SIM_PATH));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(HORIX_SIM_PATH, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    *outFd = out[0];
    *errFd = err[0];
    return pid;
}

// Reads fd until `marker` has been seen or it ends or timeoutMs passes.
std::string ReadUntil(int fd, const std::string& marker, int timeoutMs) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (marker.empty() || got.find(marker) == std::string::npos) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> args) : dir_(MakeDir()) {
    setenv("HORIX_DEVICE_DIR", dir_.c_str(), 1);
    args.insert(args.begin(), {"--dir", dir_});
    int outFd = -1, errFd = -1;
    pid_ = Spawn(args, &outFd, &errFd, dir_ + "/sim.stderr");
    if (pid_ > 0) {
        out_ = ReadUntil(outFd, "control:", 5000);
        // Keep reading the line to its end so that the printed paths are whole.
        if (out_.find("control:") != std::string::npos && out_.back() != '\n') out_ += ReadUntil(outFd, "\n", 1000);
    }
    close(outFd);
    close(errFd);
    if (out_.find("control:") == std::string::npos) Stop();
}

SimProcess::~SimProcess() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

int SimProcess::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // The emulator runs under the sanitizers in the sanitizer build: what they found is a failure.
    std::ifstream errors(dir_ + "/sim.stderr");
    std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    if (text.find("Sanitizer") != std::string::npos || text.find("runtime error") != std::string::npos)
        ADD_FAILURE() << "horix-sim reported:\n" << text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string SimProcess::Ctl(const std::string& line) const {
    std::string cmd = std::string(HORIX_SIM_PATH) + " ctl --dir " + dir_ + " " + line + " 2>&1";
    std::string answer;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) answer += buf;
        pclose(p);
    }
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

int RunSimToEnd(std::vector<std::string> args, std::string* err, int timeoutMs) {
    int outFd = -1, errFd = -1;
    pid_t pid = Spawn(args, &outFd, &errFd);
    if (pid <= 0) return -1;
    *err = ReadUntil(errFd, "", timeoutMs);
    close(outFd);
    close(errFd);
    int status = 0;
    // A program that should have failed but still runs is stopped, and counts as no exit.
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

BoardHandle::BoardHandle(int board) {
    std::string name = "\\\\.\\horixpci" + std::to_string(board);
    openStatus = HORIX_open(&b, name.c_str());
}

BoardHandle::~BoardHandle() {
    if (b) HORIX_close(b);
}
