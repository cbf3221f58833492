// SPDX-License-Identifier: MIT
// libmicrohttpd daemons around the metrics text.
#include "http_server.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <microhttpd.h>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include <sys/socket.h>

namespace lumetra::exporter {

// Keeps the deadline of every connection's headers and the budget of connections of all
// addresses. The daemons tell it about connections from their own threads; a thread of its own
// cuts the late ones. A cut is a shutdown of the socket: the daemon sees the end of the
// connection and closes it as any other. The daemon reports a connection closed before it
// closes the socket, and both happen under the lock here, so a cut never reaches a socket number
// taken again by someone else.
class HttpServer::ConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;
    explicit ConnectionGuard(const HttpLimits& limits)
        : deadline_(limits.headerDeadline), budget_(std::max(limits.connections, 1u)) {
        sweeper_ = std::thread([this] { Sweep(); });
    }
    ~ConnectionGuard() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        sweeper_.join();
    }
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    void Started(MHD_Connection* c, int fd) {
        std::lock_guard lock(mutex_);
        live_[c] = Entry{fd, true, false, Clock::now(), ++order_};
        // Connections cut and not yet closed are on their way out: they take no room.
        if (live_.size() - cutOpen_ > budget_) CutOldestWaiting(c);
        // A sweeper already waiting for an earlier deadline wakes in time for this one too.
        if (sweeperIdle_) wake_.notify_all();
    }
    // The request's headers are in: the connection is being answered.
    void HeadersIn(MHD_Connection* c) {
        std::lock_guard lock(mutex_);
        if (auto it = live_.find(c); it != live_.end()) it->second.waiting = false;
    }
    // The answer is out: a kept-alive connection waits for the next request's headers.
    void Answered(MHD_Connection* c) {
        std::lock_guard lock(mutex_);
        if (auto it = live_.find(c); it != live_.end() && !it->second.cut) {
            it->second.waiting = true;
            it->second.since = Clock::now();
            it->second.order = ++order_;
            if (sweeperIdle_) wake_.notify_all();
        }
    }
    void Closed(MHD_Connection* c) {
        std::lock_guard lock(mutex_);
        if (auto it = live_.find(c); it != live_.end()) {
            if (it->second.cut) --cutOpen_;
            live_.erase(it);
        }
    }
    std::size_t Connections() const {
        std::lock_guard lock(mutex_);
        return live_.size();
    }

private:
    struct Entry {
        int fd;
        bool waiting;  // for a request's headers, since `since`
        bool cut;
        Clock::time_point since;
        std::uint64_t order;  // of `since` among all connections
    };

    void Cut(Entry& e) {
        ::shutdown(e.fd, SHUT_RDWR);
        ++cutOpen_;
        e.cut = true;
        e.waiting = false;
    }

    void CutOldestWaiting(MHD_Connection* except) {
        Entry* oldest = nullptr;
        for (auto& [c, e] : live_)
            if (c != except && e.waiting && (oldest == nullptr || e.order < oldest->order)) oldest = &e;
        if (oldest != nullptr) Cut(*oldest);
    }

    void Sweep() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            const auto now = Clock::now();
            std::optional<Clock::time_point> next;
            for (auto& [c, e] : live_) {
                if (!e.waiting) continue;
                if (now - e.since >= deadline_)
                    Cut(e);
                else if (!next || e.since + deadline_ < *next)
                    next = e.since + deadline_;
            }
            sweeperIdle_ = !next;
            if (next)
                wake_.wait_until(lock, *next);
            else
                wake_.wait(lock);
        }
    }

    const Clock::duration deadline_;
    const std::size_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool sweeperIdle_ = false;
    std::uint64_t order_ = 0;
    std::size_t cutOpen_ = 0;  // entries of live_ that were cut
    std::unordered_map<MHD_Connection*, Entry> live_;
    std::thread sweeper_;
};

// What every daemon's callbacks reach.
struct HttpServer::DaemonContext {
    const Render* render;
    ConnectionGuard* guard;
};

namespace {

using DaemonContext = HttpServer::DaemonContext;

constexpr const char* kMetricsType = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* kPlainType = "text/plain; charset=utf-8";


void OnConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    auto& daemon = *static_cast<DaemonContext*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info != nullptr) daemon.guard->Started(connection, info->connect_fd);
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        daemon.guard->Closed(connection);
    }
}

void OnCompleted(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    static_cast<DaemonContext*>(cls)->guard->Answered(connection);
}

MHD_Result Handle(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char*, size_t* uploadSize, void** state) {
    // The first call comes with the headers and is answered at once; a request body, if any,
    // is dropped unread (the answer then closes the connection).
    if (*state != nullptr) {
        *uploadSize = 0;
        return MHD_YES;
    }
    static int answered;
    *state = &answered;
    auto& daemon = *static_cast<DaemonContext*>(cls);
    daemon.guard->HeadersIn(connection);
    HttpServer::Answer a = HttpServer::Respond(method, url, *daemon.render);
    MHD_Response* response =
        MHD_create_response_from_buffer(a.body.size(), a.body.data(), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, a.contentType.c_str());
    if (a.allowHeader) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    const MHD_Result r = MHD_queue_response(connection, a.status, response);
    MHD_destroy_response(response);
    return r;
}

}  // namespace

HttpLimits LimitsForOpenFiles(unsigned long openFiles, std::size_t listeners) {
    // Room is kept for the board connections, the textfile, the library and every address's
    // burst beyond the budget.
    const unsigned long reserved = 256 + kConnectionBurst * std::max<std::size_t>(listeners, 1);
    constexpr unsigned long kMost = 4096, kLeast = 16;
    const unsigned long share = openFiles > reserved ? openFiles - reserved : kLeast;
    HttpLimits l;
    l.connections = static_cast<unsigned>(std::clamp(share, kLeast, kMost));
    // One client may take half the connections, never all of them.
    l.perClient = std::max(l.connections / 2, 1u);
    return l;
}

HttpServer::Answer HttpServer::Respond(const std::string& method, const std::string& url, const Render& render) {
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD)
        return {MHD_HTTP_METHOD_NOT_ALLOWED, kPlainType, "only GET and HEAD are served\n", true};
    if (url == "/metrics") return {MHD_HTTP_OK, kMetricsType, render()};
    if (url == "/")
        return {MHD_HTTP_OK, kPlainType, "lumetra-exporter: Horix board metrics are served at /metrics\n"};
    return {MHD_HTTP_NOT_FOUND, kPlainType, "not found; the metrics are at /metrics\n"};
}

std::unique_ptr<HttpServer> HttpServer::Start(const std::vector<ListenAddress>& addresses, Render render,
                                              const HttpLimits& limits, std::string* error) {
    std::unique_ptr<HttpServer> server(new HttpServer);
    server->render_ = std::move(render);
    server->guard_ = std::make_unique<ConnectionGuard>(limits);
    server->context_ = std::make_unique<DaemonContext>(DaemonContext{&server->render_, server->guard_.get()});
    const bool anyIpv4 = std::any_of(addresses.begin(), addresses.end(), [](const auto& a) { return !a.ipv6; });
    std::set<const ListenAddress*> skipped;
    for (const auto& address : addresses) {
        const std::string name = AddressText(address.addr);
        std::string why;
        bool unavailable = false;
        const int fd = OpenListener(address, anyIpv4, &why, &unavailable);
        if (fd < 0 && address.optional && unavailable) {
            // This host cannot have it (an IPv6 address without IPv6): the other addresses of
            // the same --listen do, unless none of them is left.
            const bool another = std::any_of(addresses.begin(), addresses.end(), [&](const ListenAddress& other) {
                return &other != &address && other.given == address.given && !skipped.count(&other);
            });
            if (another) {
                skipped.insert(&address);
                continue;
            }
        }
        if (fd < 0) {
            *error = name + ": " + why;
            return nullptr;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC;
        if (address.ipv6) flags |= MHD_USE_IPv6;
        MHD_Daemon* daemon = MHD_start_daemon(
            flags, 0, nullptr, nullptr, &Handle, server->context_.get(),
            MHD_OPTION_LISTEN_SOCKET, fd,
            MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, server->context_.get(),
            MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, server->context_.get(),
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits.idleTimeoutSeconds),
            // The budget is kept across the addresses by cutting waiting connections: the
            // daemon's own limit only bounds a burst of new ones.
            MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits.connections + kConnectionBurst),
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(limits.perClient),
            MHD_OPTION_END);
        if (daemon == nullptr) {
            ::close(fd);
            *error = name + ": the HTTP server could not start";
            return nullptr;
        }
        server->daemons_.push_back(daemon);
        server->bound_.push_back(AddressText(bound));
    }
    return server;
}

std::size_t HttpServer::Connections() const { return guard_->Connections(); }

HttpServer::~HttpServer() {
    // A daemon given its listening socket leaves it open: close it after the daemon stopped.
    for (MHD_Daemon* d : daemons_) {
        const MHD_socket fd = MHD_quiesce_daemon(d);
        MHD_stop_daemon(d);
        if (fd != MHD_INVALID_SOCKET) ::close(fd);
    }
}

}  // namespace lumetra::exporter
