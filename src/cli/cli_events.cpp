// SPDX-License-Identifier: MIT
// Following lumetrad's events.
#include "cli_events.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli_board.h"
#include "cli_output.h"
#include "daemon_events.h"
#include "daemon_module_connection.h"
#include "utf8_text.h"

namespace lumetra::cli {
namespace {

// Waits go in steps this long, so that Ctrl-C and --duration end them at once.
constexpr Clock::Ms kStep{100};
// Between two attempts to reach lumetrad again.
constexpr int kReconnectSteps = 10;

std::string SocketPath() {
    const char* named = std::getenv("LUMETRA_SOCKET");
    return named != nullptr && *named != '\0' ? named : kDefaultDaemonSocket;
}

int ConnectTo(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendLine(int fd, const std::string& line) {
    const std::string text = line + '\n';
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One connection's worth of following.
class Follower {
public:
    Follower(const EventsOptions& options, bool json, Clock& clock)
        : options_(options), json_(json), clock_(clock), path_(SocketPath()) {
        if (options.durationSeconds)
            end_ = clock.Now() + Clock::Ms(static_cast<long long>(*options.durationSeconds * 1000));
    }

    int Run() {
        // The first connection must work: nobody serving is the user's to know at once.
        fd_ = ConnectTo(path_);
        if (fd_ < 0) {
            std::fprintf(stderr,
                         "lumetractl: events need lumetrad, and none answers at %s (start lumetrad, or name its "
                         "socket with LUMETRA_SOCKET)\n",
                         path_.c_str());
            return kFailed;
        }
        if (const int rc = StartWatch(); rc != kDone) return rc;
        InstallStopHandlers();
        while (!Ended()) {
            if (fd_ < 0) {
                Reconnect();
                continue;
            }
            if (const int rc = Receive(); rc != kDone) return rc;
        }
        if (fd_ >= 0) close(fd_);
        return kDone;
    }

private:
    bool Ended() {
        if (StopRequested()) return true;
        if (options_.count > 0 && printed_ >= options_.count) return true;
        return end_ && clock_.Now() >= *end_;
    }

    void Say(const std::string& line) {
        std::fprintf(stderr, "lumetractl: %s\n", line.c_str());
        if (json_) PrintJsonLine({{"connection", line}});
    }

    // Asks for the events; the reply says which modules are watched. kDone, or why not.
    int StartWatch() {
        lumetrad::Request watch;
        watch.id = 1;
        watch.kind = lumetrad::RequestKind::Watch;
        watch.watchModule = options_.module;
        watch.watchValues = options_.values;
        pending_.clear();
        if (!SendLine(fd_, lumetrad::RequestLine(watch))) return Dropped();
        for (;;) {
            std::string line;
            if (!NextLine(line)) return kDone;
            if (lumetrad::IsEventLine(line)) continue;  // cannot come before the reply; ignored
            const lumetrad::ParsedReply parsed = lumetrad::ParseReply(line);
            if (!parsed.reply) {
                std::fprintf(stderr, "lumetractl: lumetrad at %s answered what cannot be read: %s\n", path_.c_str(),
                             parsed.error.c_str());
                return kFailed;
            }
            if (const auto* e = std::get_if<lumetrad::ErrorReply>(&parsed.reply->body)) {
                std::fprintf(stderr, "lumetractl: lumetrad at %s: %s\n", path_.c_str(), e->error.c_str());
                return kFailed;
            }
            return kDone;
        }
    }

    int Dropped() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        Say("lumetrad went away; connecting again every second");
        return kDone;
    }

    void Reconnect() {
        for (int step = 0; step < kReconnectSteps && !Ended(); ++step) clock_.SleepFor(kStep);
        if (Ended()) return;
        fd_ = ConnectTo(path_);
        if (fd_ < 0) return;
        if (StartWatch() != kDone) {
            // Served, but no longer the module asked for, or speaking otherwise: try again later.
            if (fd_ >= 0) close(fd_);
            fd_ = -1;
            return;
        }
        if (fd_ >= 0) Say("connected to lumetrad again; events while it was away are not known");
    }

    // The next whole line, waiting in steps; false when the connection ended (fd_ is then -1
    // and it was said) or following ended.
    bool NextLine(std::string& line) {
        for (;;) {
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            if (Ended()) return false;
            pollfd p{fd_, POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(kStep.count()));
            if (ready < 0 && errno != EINTR) return Dropped(), false;
            if (ready <= 0) continue;
            char buffer[8192];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return Dropped(), false;
            pending_.append(buffer, static_cast<std::size_t>(n));
            // A line without end from a peer that is not lumetrad is not kept without bound.
            if (pending_.size() > (4u << 20)) return Dropped(), false;
        }
    }

    int Receive() {
        std::string line;
        if (!NextLine(line)) return kDone;
        if (!lumetrad::IsEventLine(line)) return kDone;  // a reply to nothing we asked
        const auto event = lumetrad::ParseEventLine(line);
        if (!event) return kDone;
        if (json_) {
            Json doc = Json::parse(line, nullptr, false);
            if (doc.is_object()) doc.erase("lumetrad");
            PrintJsonLine(doc);
        } else {
            std::printf("%s\n", TerminalSafe(lumetrad::EventText(*event)).c_str());
            FlushOutput();
        }
        ++printed_;
        // Nobody can read the events any more: stop, and the exit says why.
        return OutputFailed() ? kFailed : kDone;
    }

    const EventsOptions& options_;
    const bool json_;
    Clock& clock_;
    const std::string path_;
    std::optional<Clock::TimePoint> end_;
    int fd_ = -1;
    std::string pending_;
    long long printed_ = 0;
};

}  // namespace

int Events(const EventsOptions& options, bool json, Clock& clock) {
    if (options.direct)
        return Refuse(json, "events", "need lumetrad: a module opened directly (--direct) has no events");
    Follower follower(options, json, clock);
    return follower.Run();
}

}  // namespace lumetra::cli
