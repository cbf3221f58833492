// SPDX-License-Identifier: MIT
// Following lumetrad's events.
#include "cli_events.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli_board.h"
#include "cli_output.h"
#include "daemon_events.h"
#include "daemon_module_connection.h"
#include "ssh_daemon_link.h"
#include "utf8_text.h"

namespace lumetra::cli {
namespace {

// Waits go in steps this long, so that Ctrl-C and --duration end them at once.
constexpr Clock::Ms kStep{100};
// Between two attempts to reach lumetrad again.
constexpr int kReconnectSteps = 10;

// Where lumetrad is: another host's through ssh, else LUMETRA_SOCKET or the default socket.
std::unique_ptr<DaemonLink> LinkFor(const EventsOptions& options) {
    // ssh may ask a person at a terminal for a passphrase, never a run without one.
    if (!options.host.empty()) return std::make_unique<SshDaemonLink>(options.host, isatty(STDIN_FILENO) == 0);
    const char* named = std::getenv("LUMETRA_SOCKET");
    return std::make_unique<SocketDaemonLink>(named != nullptr && *named != '\0' ? named : kDefaultDaemonSocket);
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
        : options_(options), json_(json), clock_(clock), link_(LinkFor(options)) {
        if (options.durationSeconds)
            end_ = clock.Now() + Clock::Ms(static_cast<long long>(*options.durationSeconds * 1000));
    }

    int Run() {
        // The first connection must work: nobody serving is the user's to know at once.
        if (const std::string why = Connect(); !why.empty()) {
            std::fprintf(stderr,
                         "lumetractl: events need lumetrad, and none answers %s: %s (start lumetrad, or name its "
                         "socket with LUMETRA_SOCKET)\n",
                         link_->Place().c_str(), why.c_str());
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
        link_->Close();
        return kDone;
    }

private:
    // Connects the link; why not, empty when connected (fd_ is then its stream).
    std::string Connect() {
        std::string why = link_->Connect();
        fd_ = link_->Fd();
        return why;
    }
    void Disconnect() {
        link_->Close();
        fd_ = -1;
    }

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
                std::fprintf(stderr, "lumetractl: lumetrad %s answered what cannot be read: %s\n", link_->Place().c_str(),
                             parsed.error.c_str());
                return kFailed;
            }
            if (const auto* e = std::get_if<lumetrad::ErrorReply>(&parsed.reply->body)) {
                std::fprintf(stderr, "lumetractl: lumetrad %s: %s\n", link_->Place().c_str(), e->error.c_str());
                return kFailed;
            }
            return kDone;
        }
    }

    int Dropped() {
        Disconnect();
        Say("lumetrad went away; connecting again every second");
        return kDone;
    }

    void Reconnect() {
        for (int step = 0; step < kReconnectSteps && !Ended(); ++step) clock_.SleepFor(kStep);
        if (Ended()) return;
        if (!Connect().empty()) return Disconnect();
        if (StartWatch() != kDone) {
            // Served, but no longer the module asked for, or speaking otherwise: try again later.
            Disconnect();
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
    const std::unique_ptr<DaemonLink> link_;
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
