// SPDX-License-Identifier: MIT
// lumetrad: owns the modules of its configuration and serves them on a local socket until
// SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <toml++/toml.h>

#include "board_modules.h"
#include "daemon_server.h"
#include "lumetra_version.h"
#include "serial_module_connection.h"
#include "socket_activation.h"

namespace {

using namespace lumetra;
using namespace lumetra::lumetrad;

// Startup turns the command line and the TOML file into module owners, hands them to one
// DaemonServer and stays in its serving loop until a stop signal arrives. ReadConfig fills a
// Config, and main adds the boards of the device dir when the file has no `boards` key. If nothing
// is left to serve, or the file is refused, the exit code is 2; a failure in setting up signals or
// the socket gives 1. The stop signals are blocked before the first owner exists, because an owner
// starts its thread in its constructor and threads inherit the signal mask.
struct Config {
    std::vector<std::int64_t> boards;
    bool boardsNamed = false;  // without the key: every board of the device dir
    std::vector<std::string> serialPorts;
    double pollSeconds = 1.0;
};

// The configuration file: `poll_interval` in seconds, `boards` by index (every board of the
// device dir when the key is absent), `serial_ports` by path.
bool ReadConfig(const std::string& path, Config& config, std::string& problem) {
    toml::table table;
    try {
        // A file that cannot be opened is thrown as a parse_error too, so a wrong path is reported
        // the same way as bad syntax.
        table = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        problem = path + ": " + std::string(e.description());
        return false;
    }
    for (auto&& [key, value] : table) {
        if (key == "poll_interval") {
            // An integer converts, so `poll_interval = 2` is taken as 2.0; a string gives an empty
            // optional and is refused.
            auto seconds = value.value<double>();
            if (!seconds || *seconds < 0.05 || *seconds > 3600) {
                problem = path + ": poll_interval must be seconds from 0.05 to 3600";
                return false;
            }
            config.pollSeconds = *seconds;
        } else if (key == "boards" || key == "serial_ports") {
            // as_array() is null for a value of another type: `boards = 1` is refused, `boards =
            // [1]` is taken.
            const toml::array* list = value.as_array();
            if (list == nullptr) {
                problem = path + ": " + std::string(key.str()) + " must be a list";
                return false;
            }
            // Set before the items are looked at, so an empty list counts as named: `boards = []`
            // means no board, not every board.
            if (key == "boards") config.boardsNamed = true;
            for (auto&& item : *list) {
                if (key == "boards") {
                    auto index = item.value<std::int64_t>();
                    if (!index || *index < 0 || *index > 255) {
                        problem = path + ": boards must be board numbers 0..255";
                        return false;
                    }
                    config.boards.push_back(*index);
                } else {
                    auto port = item.value<std::string>();
                    if (!port || port->empty()) {
                        problem = path + ": serial_ports must be paths";
                        return false;
                    }
                    config.serialPorts.push_back(*port);
                }
            }
        } else {
            // An unknown key stops the start, so a misspelt `serial_port` is reported instead of
            // silently leaving a module out.
            problem = path + ": unknown key '" + std::string(key.str()) + "'; keys: poll_interval, boards, serial_ports";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"lumetrad: one owner for the host's PTP modules, serving them to clients on a local socket"};
    std::string configPath;
    std::string socketPath = "/run/lumetra/lumetrad.sock";
    app.add_option("--config", configPath, "TOML file: poll_interval (seconds), boards, serial_ports");
    app.add_option("--socket", socketPath, "The socket clients connect to (unless systemd passes one)")
        ->capture_default_str();
    app.set_version_flag("--version", std::string("lumetrad ") + LUMETRA_VERSION, "print the version and exit");
    // Returns from main for --help, --version and bad options, so nothing below runs then.
    CLI11_PARSE(app, argc, argv);

    Config config;
    std::string problem;
    // Without --config the defaults of Config stand: a poll each second, the boards of the device
    // dir, no serial port.
    if (!configPath.empty() && !ReadConfig(configPath, config, problem)) {
        std::fprintf(stderr, "lumetrad: %s\n", problem.c_str());
        return 2;
    }
    std::string boardProblem;
    if (!config.boardsNamed)
        for (int board : BoardsOfDeviceDir(boardProblem)) config.boards.push_back(board);
    if (config.boards.empty() && config.serialPorts.empty()) {
        // The string built for the last message is a temporary that lives until the fprintf call
        // has ended, so its c_str() is valid there.
        std::fprintf(stderr, "lumetrad: %s\n",
                     config.boardsNamed ? "the configuration names no module"
                     : boardProblem.empty()
                         ? "no board in the device dir, and the configuration names no serial port"
                         : (boardProblem + ", and the configuration names no serial port").c_str());
        return 2;
    }
    if (!boardProblem.empty()) std::fprintf(stderr, "lumetrad: %s; serving the serial ports\n", boardProblem.c_str());

    // Signals arrive as a descriptor the serving loop watches; every thread made later blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Left unblocked, either signal would take its default action and end the process instead of
    // waiting to be read from stopFd.
    if (pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0) return 1;
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::perror("lumetrad: signalfd");
        return 1;
    }
    // With SIGPIPE ignored, writing to a client that has gone fails with EPIPE in that one write;
    // otherwise it would end the whole daemon.
    std::signal(SIGPIPE, SIG_IGN);

    // A socket unit's socket, when systemd started lumetrad for it.
    const ActivatedSocket activated = TakeActivatedSocket();
    // A problem with the passed socket ends the start; there is no falling back to socketPath.
    if (!activated.problem.empty()) {
        std::fprintf(stderr, "lumetrad: %s\n", activated.problem.c_str());
        return 1;
    }
    // The default place's directory is lumetrad's own to make.
    if (const auto slash = socketPath.rfind('/'); !activated.passed && slash != std::string::npos && slash > 0)
        (void)mkdir(socketPath.substr(0, slash).c_str(), 0755);

    // The fraction of a millisecond is cut off: 0.05 gives 50 ms, 1.0005 gives 1000 ms.
    const auto interval = std::chrono::milliseconds(static_cast<long long>(config.pollSeconds * 1000));
    std::vector<std::unique_ptr<ModuleOwner>> owners;
    for (std::int64_t board : config.boards)
        for (auto& owner : OwnersOfBoard(static_cast<int>(board), interval)) owners.push_back(std::move(owner));
    // The opener captures `port` by value: the owner keeps it and calls it on its own thread,
    // again after a failed open, long after this loop has ended.
    for (const std::string& port : config.serialPorts)
        owners.push_back(std::make_unique<ModuleOwner>(ModuleName{true, 0, 0, port},
                                                       [port] { return SerialModuleConnection::Open(port); }, interval));

    // The owners are already polling here; the server only takes over their ownership. If
    // listening fails below, leaving main destroys the server and the owners with it, and their
    // threads are joined.
    DaemonServer server(std::move(owners));
    if (std::string why = activated.passed ? server.Adopt(activated.fd) : server.Listen(socketPath); !why.empty()) {
        std::fprintf(stderr, "lumetrad: %s\n", why.c_str());
        return 1;
    }
    if (activated.passed)
        std::fprintf(stderr, "lumetrad: serving on the socket systemd passed\n");
    else
        std::fprintf(stderr, "lumetrad: serving on %s\n", socketPath.c_str());
    server.Serve(stopFd);
    close(stopFd);
    return 0;
}
