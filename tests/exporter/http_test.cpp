// SPDX-License-Identifier: MIT
// The HTTP face: answers by method and path, real requests over loopback (IPv4 and IPv6, HEAD,
// a port that is taken), and the atomic textfile.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <thread>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "http_server.h"
#include "loopback.h"
#include "listen_address.h"
#include "textfile_writer.h"

using namespace lumetra::exporter;
using lumetra::test::Ipv6Loopback;

namespace {

const HttpServer::Render kRender = [] { return std::string("horix_up{board=\"0\"} 1\n"); };

ListenAddress Address(const std::string& text) {
    ListenAddress a;
    EXPECT_EQ(ParseListenAddress(text, &a), "") << text;
    return a;
}

// Sends `request` to a bound address ("127.0.0.1:41234", "[::1]:41234") and reads the whole
// answer (the request asks the server to close). Empty on failure.
std::string Exchange(const std::string& bound, const std::string& request) {
    const ListenAddress a = Address(bound);
    const int fd = ::socket(a.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval bound5{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound5, sizeof bound5);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

std::string Request(const std::string& method, const std::string& path) {
    return method + " " + path + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n";
}

}  // namespace

TEST(Http, AnswersByMethodAndPath) {
    const struct {
        const char* method;
        const char* url;
        unsigned status;
        bool metrics;
    } cases[] = {
        {"GET", "/metrics", 200, true},  {"HEAD", "/metrics", 200, true}, {"GET", "/", 200, false},
        {"GET", "/metricsx", 404, false}, {"GET", "/metrics/", 404, false}, {"POST", "/metrics", 405, false},
        {"PUT", "/", 405, false},         {"DELETE", "/metrics", 405, false},
    };
    for (const auto& c : cases) {
        const auto a = HttpServer::Respond(c.method, c.url, kRender);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.url;
        EXPECT_EQ(a.body == kRender(), c.metrics) << c.method << " " << c.url;
        EXPECT_EQ(a.allowHeader, c.status == 405) << c.method << " " << c.url;
        if (c.metrics) {
            EXPECT_EQ(a.contentType, "text/plain; version=0.0.4; charset=utf-8");
        }
    }
}

TEST(Http, ServesGetAndHeadOnEveryAddress) {
    std::vector<ListenAddress> addresses{Address("127.0.0.1:0")};
    if (Ipv6Loopback()) addresses.push_back(Address("[::1]:0"));
    std::string error;
    auto server = HttpServer::Start(addresses, kRender, HttpLimits{}, &error);
    ASSERT_TRUE(server) << error;
    ASSERT_EQ(server->Bound().size(), addresses.size());
    for (const auto& bound : server->Bound()) {
        EXPECT_NE(bound.substr(bound.rfind(':')), ":0") << "the port taken is told";
        const std::string get = Exchange(bound, Request("GET", "/metrics"));
        EXPECT_EQ(get.rfind("HTTP/1.1 200", 0), 0u) << bound << "\n" << get;
        EXPECT_NE(get.find("\r\n\r\nhorix_up{board=\"0\"} 1\n"), std::string::npos) << get;
        const std::string head = Exchange(bound, Request("HEAD", "/metrics"));
        EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << bound << "\n" << head;
        EXPECT_NE(head.find("Content-Length: " + std::to_string(kRender().size()) + "\r\n"), std::string::npos) << head;
        EXPECT_EQ(head.find("horix_up"), std::string::npos) << "HEAD has no body";
        const std::string post = Exchange(bound, "POST /metrics HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\n"
                                                 "Connection: close\r\n\r\nabc");
        EXPECT_EQ(post.rfind("HTTP/1.1 405", 0), 0u) << post;
        EXPECT_NE(post.find("Allow: GET, HEAD"), std::string::npos) << post;
    }
}

TEST(Http, APortInUseIsSaidAsSuch) {
    std::string error;
    auto first = HttpServer::Start({Address("127.0.0.1:0")}, kRender, HttpLimits{}, &error);
    ASSERT_TRUE(first) << error;
    const std::string taken = first->Bound().front();
    // A second address that is free does not hide which one failed.
    auto second = HttpServer::Start({Address("127.0.0.1:0"), Address(taken)}, kRender, HttpLimits{}, &error);
    EXPECT_FALSE(second);
    EXPECT_EQ(error, taken + ": Address already in use");
}

TEST(Http, AnyAddressOfBothFamiliesOnOnePort) {
    if (!Ipv6Loopback()) GTEST_SKIP() << "this host has no IPv6";
    // A port free a moment ago; another program may take it meanwhile, so a few are tried.
    std::string error, port;
    std::unique_ptr<HttpServer> both;
    for (int attempt = 0; attempt < 5 && !both; ++attempt) {
        auto probe = HttpServer::Start({Address("0.0.0.0:0")}, kRender, HttpLimits{}, &error);
        ASSERT_TRUE(probe) << error;
        port = probe->Bound().front().substr(probe->Bound().front().rfind(':') + 1);
        probe.reset();
        // Both wildcards on the same port: the IPv6 one leaves IPv4 to the other.
        both = HttpServer::Start({Address("[::]:" + port), Address("0.0.0.0:" + port)}, kRender, HttpLimits{}, &error);
    }
    ASSERT_TRUE(both) << error;
    EXPECT_EQ(Exchange("127.0.0.1:" + port, Request("GET", "/metrics")).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(Exchange("[::1]:" + port, Request("GET", "/metrics")).rfind("HTTP/1.1 200", 0), 0u);
}

// One address of several that a --listen gave is passed over when this host cannot have it
// (192.0.2.1 is a documentation address, no host's own); alone it is an error.
TEST(Http, AnAddressTheHostCannotHaveIsPassedOverAmongOthers) {
    ListenAddress foreign = Address("192.0.2.1:0"), local = Address("127.0.0.1:0");
    foreign.optional = local.optional = true;
    foreign.given = local.given = "box.example:0";
    std::string error;
    auto server = HttpServer::Start({foreign, local}, kRender, HttpLimits{}, &error);
    ASSERT_TRUE(server) << error;
    ASSERT_EQ(server->Bound().size(), 1u);
    EXPECT_EQ(server->Bound().front().rfind("127.0.0.1:", 0), 0u);
    EXPECT_EQ(Exchange(server->Bound().front(), Request("GET", "/metrics")).rfind("HTTP/1.1 200", 0), 0u);

    // Alone, or given by a --listen of its own, it is said.
    local.given = "127.0.0.1:0";
    EXPECT_FALSE(HttpServer::Start({foreign}, kRender, HttpLimits{}, &error));
    EXPECT_EQ(error, "192.0.2.1:0: Cannot assign requested address");
    EXPECT_FALSE(HttpServer::Start({foreign, local}, kRender, HttpLimits{}, &error));
    EXPECT_EQ(error, "192.0.2.1:0: Cannot assign requested address");
}

TEST(Http, LimitsFollowTheOpenFileLimit) {
    const struct {
        unsigned long files;
        std::size_t listeners;
        unsigned connections;
    } cases[] = {{1024, 1, 704}, {1024, 2, 640}, {524288, 1, 4096}, {524288, 3, 4096}, {100, 1, 16}, {0, 0, 16}};
    for (const auto& c : cases) {
        const HttpLimits l = LimitsForOpenFiles(c.files, c.listeners);
        EXPECT_EQ(l.connections, c.connections) << c.files << "/" << c.listeners;
        EXPECT_EQ(l.perClient, c.connections / 2) << "one client never takes every connection";
        EXPECT_GT(l.idleTimeoutSeconds, 0u);
        EXPECT_LE(l.connections + kConnectionBurst * std::max<std::size_t>(c.listeners, 1) + 256,
                  std::max(c.files, 16ul + 256 + kConnectionBurst))
            << "the budget and every address's burst fit the open-file limit";
    }
}

namespace {

// A connection to `bound` that has sent `text` (maybe nothing) and waits.
int Connect(const std::string& bound, const std::string& text = "") {
    const ListenAddress a = Address(bound);
    const int fd = ::socket(a.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval bound10{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound10, sizeof bound10);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length), 0);
    if (!text.empty()) {
        EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }
    return fd;
}

// Reads until the server closes the connection; what came, or "(still open)" when nothing
// closed it within the receive bound.
std::string UntilClosed(int fd) {
    std::string got;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return got;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? "(still open)" : got;
        got.append(buf, static_cast<std::size_t>(n));
    }
}

// True when the server has not closed the connection (what it sent before is skipped).
bool StillOpen(int fd) {
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

// Clients that keep a request's headers coming a byte at a time, or send none, are cut at the
// deadline; scrapes meanwhile go on.
TEST(Http, LateHeadersAreCutAtTheDeadline) {
    HttpLimits limits;
    limits.headerDeadline = std::chrono::milliseconds(300);
    std::string error;
    auto server = HttpServer::Start({Address("127.0.0.1:0")}, kRender, limits, &error);
    ASSERT_TRUE(server) << error;
    const std::string bound = server->Bound().front();

    const int silent = Connect(bound);
    const int trickling = Connect(bound, "GET /met");
    // The trickle never stops before the cut: every byte would reset an idle time-out.
    std::atomic<bool> cut{false};
    std::thread trickle([&] {
        for (const char c : std::string("rics HTTP/1.1\r\nHost: slow") + std::string(2000, 'x')) {
            if (cut || ::send(trickling, &c, 1, MSG_NOSIGNAL) != 1) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    EXPECT_EQ(Exchange(bound, Request("GET", "/metrics")).rfind("HTTP/1.1 200", 0), 0u) << "a scrape is served meanwhile";

    EXPECT_EQ(UntilClosed(silent), "");
    const std::string trickled = UntilClosed(trickling);
    cut = true;
    trickle.join();
    EXPECT_EQ(trickled, "") << "cut without an answer";
    for (int fd : {silent, trickling}) ::close(fd);
}

// With the budget of every address taken by clients that send nothing, a new connection makes
// room by cutting the one that has waited longest: a scrape is answered, whichever address the
// crowd came to.
TEST(Http, AFullBudgetMakesRoomForANewConnection) {
    HttpLimits limits;
    limits.connections = 4;
    limits.headerDeadline = std::chrono::minutes(10);
    std::string error;
    auto server = HttpServer::Start({Address("127.0.0.1:0"), Address("127.0.0.1:0")}, kRender, limits, &error);
    ASSERT_TRUE(server) << error;
    const std::string first = server->Bound()[0], second = server->Bound()[1];
    std::vector<int> crowd;
    // Each one is accepted before the next is opened, so that their order is known.
    for (std::size_t i = 0; i < 4; ++i) {
        crowd.push_back(Connect(i % 2 == 0 ? first : second, "GET /"));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server->Connections() < i + 1 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        ASSERT_EQ(server->Connections(), i + 1) << "connection " << i << " accepted";
    }
    const std::string scrape = Exchange(second, Request("GET", "/metrics"));
    EXPECT_EQ(scrape.rfind("HTTP/1.1 200", 0), 0u) << scrape;
    EXPECT_EQ(UntilClosed(crowd[0]), "") << "the longest waiting connection made room";
    for (std::size_t i = 1; i < crowd.size(); ++i) EXPECT_TRUE(StillOpen(crowd[i])) << "connection " << i;
    for (int fd : crowd) ::close(fd);
}

TEST(Textfile, ReplacedWholeAndReadableByTheCollector) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("exporter-textfile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "horix.prom").string();
    const mode_t old = ::umask(077);  // as under the unit's UMask
    std::string error;
    // A new file is readable by the collector whatever the umask.
    const bool created = WriteFileAtomically(path, "horix_up{board=\"1\"} 0\n", &error);
    ASSERT_TRUE(created) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // One replaced keeps the mode its owner gave it (group readable only, here).
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    lumetra::FileIdentity identity;
    const bool written = WriteFileAtomically(path, "horix_up{board=\"1\"} 1\n", &error, &identity);
    ::umask(old);
    ASSERT_TRUE(written) << error;
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "horix_up{board=\"1\"} 1\n");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_ino, identity.inode);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";

    // A symbolic link at the path is refused: neither replaced nor written through.
    const std::string link = (dir / "linked.prom").string();
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(WriteFileAtomically(link, "x\n", &error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::file_size(path), std::string("horix_up{board=\"1\"} 1\n").size());
    // At exit only the file written is removed: not the link, nor a file put in its place.
    EXPECT_FALSE(RemoveTextfile(link, identity));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    fs::remove(link);
    EXPECT_TRUE(RemoveTextfile(path, identity));
    EXPECT_FALSE(fs::exists(path));

    // A directory that is not there: an error that names it, and nothing written.
    EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "horix.prom").string(), "x\n", &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    fs::remove_all(dir);
}
