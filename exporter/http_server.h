// SPDX-License-Identifier: MIT
// The HTTP face of the exporter, served by libmicrohttpd: one event loop per listen address, so
// idle or slow clients cost a socket each and never hold up a scrape. GET and HEAD of /metrics
// give the exposition; "/" names it; everything else is 404 (405 for other methods).
//
// Slow clients cannot crowd a scrape out: a connection must send a request's headers within a
// deadline (counted from the connection, or from the previous answer on a kept-alive one), and
// when all listen addresses together hold their budget of connections, a new one makes room by
// cutting the connection that has waited longest for its headers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "listen_address.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace lumetra::exporter {

struct HttpLimits {
    // A request's headers must be in this long after the connection or the previous answer.
    std::chrono::milliseconds headerDeadline{5000};
    unsigned idleTimeoutSeconds = 10;  // a connection silent this long is closed
    unsigned connections = 1024;       // all listen addresses together
    unsigned perClient = 512;          // connections from one client address, per listen address
};

// Connections a listen address may accept beyond the budget, before the ones cut to make room
// for them are gone.
inline constexpr unsigned kConnectionBurst = 64;

// Limits that fit the process's open-file limit, shared by `listeners` addresses.
HttpLimits LimitsForOpenFiles(unsigned long openFiles, std::size_t listeners);

class HttpServer {
public:
    using Render = std::function<std::string()>;
    // Binds and serves every address; on failure nothing is served, null is returned and
    // `error` says which address failed and why ("127.0.0.1:9586: Address already in use").
    static std::unique_ptr<HttpServer> Start(const std::vector<ListenAddress>& addresses, Render render,
                                             const HttpLimits& limits, std::string* error);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The addresses as bound (a port 0 replaced by the port taken).
    const std::vector<std::string>& Bound() const { return bound_; }

    // The answer to one request, outside any connection (the daemon's handler uses it).
    struct Answer {
        unsigned status;
        std::string contentType;
        std::string body;
        bool allowHeader = false;  // 405: says which methods are allowed
    };
    static Answer Respond(const std::string& method, const std::string& url, const Render& render);

    // Connections accepted and not yet closed, on every address.
    std::size_t Connections() const;

    class ConnectionGuard;
    struct DaemonContext;

private:
    HttpServer() = default;
    Render render_;
    std::unique_ptr<ConnectionGuard> guard_;
    std::unique_ptr<DaemonContext> context_;
    std::vector<MHD_Daemon*> daemons_;
    std::vector<std::string> bound_;
};

}  // namespace lumetra::exporter
