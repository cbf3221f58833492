// SPDX-License-Identifier: MIT
// libmicrohttpd daemons around the metrics text.
#include "http_server.h"

#include <algorithm>
#include <microhttpd.h>
#include <unistd.h>

namespace lumetra::exporter {
namespace {

constexpr const char* kMetricsType = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* kPlainType = "text/plain; charset=utf-8";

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
    const auto& render = *static_cast<const HttpServer::Render*>(cls);
    HttpServer::Answer a = HttpServer::Respond(method, url, render);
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
    // Room is kept for the board connections, the textfile and the library.
    constexpr unsigned long kReserved = 256;
    constexpr unsigned long kMost = 4096, kLeast = 16;
    const unsigned long share =
        (openFiles > kReserved ? openFiles - kReserved : kLeast) / std::max<std::size_t>(listeners, 1);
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
    const bool anyIpv4 = std::any_of(addresses.begin(), addresses.end(), [](const auto& a) { return !a.ipv6; });
    for (const auto& address : addresses) {
        const std::string name = AddressText(address.addr);
        std::string why;
        const int fd = OpenListener(address, anyIpv4, &why);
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
            flags, 0, nullptr, nullptr, &Handle, &server->render_,
            MHD_OPTION_LISTEN_SOCKET, fd,
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits.idleTimeoutSeconds),
            MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits.connections),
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

HttpServer::~HttpServer() {
    // A daemon given its listening socket leaves it open: close it after the daemon stopped.
    for (MHD_Daemon* d : daemons_) {
        const MHD_socket fd = MHD_quiesce_daemon(d);
        MHD_stop_daemon(d);
        if (fd != MHD_INVALID_SOCKET) ::close(fd);
    }
}

}  // namespace lumetra::exporter
