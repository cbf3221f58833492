// SPDX-License-Identifier: MIT
// lumetrad for tests.
#include "lumetrad_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdlib>
#include <fstream>

namespace lumetra::test {

// Runs lumetrad in a temporary directory and takes a successful connect to its socket as the sign
// that it is ready. Start lays out the directory, paths and configuration, and Launch forks and
// polls; Restart reuses those stored values, so it needs an earlier Start and a Stop in between.
// The destructor stops the child before it removes the socket, the configuration and the
// directory.
int ConnectUnix(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

LumetradProcess::~LumetradProcess() {
    Stop();
    if (dir_.empty()) return;
    unlink(socket_.c_str());
    unlink(configPath_.c_str());
    rmdir(dir_.c_str());
}

bool LumetradProcess::Start(const std::string& binary, const std::string& config, std::vector<std::string> env) {
    char dir[] = "/tmp/lumetrad-test-XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    dir_ = dir;
    // mkdtemp makes the directory 0700; with 0711 other users can reach the socket by name but
    // cannot list the directory.
    if (chmod(dir_.c_str(), 0711) != 0) return false;
    binary_ = binary;
    env_ = std::move(env);
    socket_ = dir_ + "/lumetrad.sock";
    configPath_ = dir_ + "/lumetrad.toml";
    std::ofstream(configPath_) << config;
    return Launch();
}

bool LumetradProcess::Restart(const std::string& config) {
    if (binary_.empty() || pid_ > 0) return false;
    if (!config.empty()) std::ofstream(configPath_) << config;
    return Launch();
}

bool LumetradProcess::Launch() {
    pid_ = fork();
    if (pid_ == 0) {
        for (std::string& entry : env_) putenv(entry.data());
        execl(binary_.c_str(), "lumetrad", "--config", configPath_.c_str(), "--socket", socket_.c_str(), nullptr);
        _exit(127);
    }
    if (pid_ < 0) return false;
    // Up when it answers; bounded.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        const int fd = ConnectUnix(socket_);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        int status = 0;
        // A child that exits early, with 127 after a failed exec for instance, is reaped here, so
        // the wait ends at once and pid_ no longer names it.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20);
    }
    // On a timeout pid_ stays set, so Stop or the destructor can still end the child.
    return false;
}

int LumetradProcess::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const pid_t waited = waitpid(pid_, &status, 0);
    pid_ = -1;
    return waited > 0 ? status : -1;
}

}  // namespace lumetra::test
