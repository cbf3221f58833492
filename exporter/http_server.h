// SPDX-License-Identifier: MIT
// The HTTP face of the exporter, served by libmicrohttpd: one event loop per listen address, so
// idle or slow clients cost a socket each and never hold up a scrape. GET and HEAD of /metrics
// give the exposition; "/" names it; everything else is 404 (405 for other methods).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "listen_address.h"

struct MHD_Daemon;

namespace lumetra::exporter {

struct HttpLimits {
    unsigned idleTimeoutSeconds = 10;  // a connection silent this long is closed
    unsigned connections = 1024;       // per listen address
    unsigned perClient = 512;          // connections from one client address
};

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

private:
    HttpServer() = default;
    Render render_;
    std::vector<MHD_Daemon*> daemons_;
    std::vector<std::string> bound_;
};

}  // namespace lumetra::exporter
