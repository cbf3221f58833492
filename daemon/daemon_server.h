// SPDX-License-Identifier: MIT
// lumetrad's socket: one thread serves every client with poll(); reads from the last poll are
// answered at once, everything that needs the module goes to its owner and comes back here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board_operations.h"
#include "daemon_protocol.h"
#include "module_owner.h"
#include "peer_access.h"

namespace lumetra::lumetrad {

// What one client may have waiting to be sent before it is dropped for not reading.
inline constexpr std::size_t kMaxQueuedReplyBytes = 1u << 20;
inline constexpr std::size_t kMaxClients = 256;

class DaemonServer {
public:
    explicit DaemonServer(std::vector<std::unique_ptr<ModuleOwner>> owners);
    ~DaemonServer();
    DaemonServer(const DaemonServer&) = delete;
    DaemonServer& operator=(const DaemonServer&) = delete;

    // Creates the socket at `path` (mode 0660). A path that exists and is not a socket is
    // refused, so is a socket someone still answers on; a stale one is replaced. The problem
    // for people, empty when listening.
    std::string Listen(const std::string& path);
    // Serves on `fd`, a listening socket made by someone else (a systemd socket unit), whose
    // file stays theirs: it is not removed at the end. The problem for people, empty when served.
    std::string Adopt(int fd);
    // Serves until `stopFd` becomes readable; removes the socket at the end.
    void Serve(int stopFd);

private:
    struct Client {
        int fd = -1;
        Peer peer;
        std::string in, out;
        bool closing = false;  // flush what is queued, then close
        // The client ended its side (a script's last request sent): it is answered what it asked,
        // then closed. Every request line gets one reply.
        bool inputEnded = false;
        std::uint64_t asked = 0, answered = 0;
        bool watching = false;  // events are pushed to it
        std::optional<ModuleName> watched;  // the one module it watches; every one when empty
        bool watchesValues = false;  // changed values too
    };

    void Accept();
    void ReadFrom(std::uint64_t serial, Client& client);
    void WriteTo(Client& client);
    void Handle(std::uint64_t serial, Client& client, std::string_view line);
    void Queue(Client& client, const Reply& reply);
    void Deliver(std::uint64_t serial, std::string line);
    ModuleOwner* Find(const ModuleName& name);
    std::string HandleExchange(std::uint64_t serial, Client& client, const Request& request);
    void TakeCompletions();
    // Watching (daemon_watch.cpp): a client's watch request, events from any thread, and their
    // fan-out to the watching clients' queues on the serving thread.
    void StartWatch(Client& client, const Request& request);
    void Publish(std::vector<ModuleEvent> events);
    void TakeEvents();

    std::vector<std::unique_ptr<ModuleOwner>> owners_;
    std::string path_;
    int listenFd_ = -1;
    int wakeFd_ = -1;  // an eventfd the owners signal when a reply is ready
    std::uint64_t nextSerial_ = 1;
    std::map<std::uint64_t, Client> clients_;
    std::mutex doneMutex_;
    std::vector<std::pair<std::uint64_t, std::string>> done_;  // replies made on owner threads
    std::vector<ModuleEvent> events_;  // events made on owner threads, guarded by doneMutex_
    BoardOperations boardOps_{[this](std::uint64_t serial, std::string line) { Deliver(serial, std::move(line)); }};
};

}  // namespace lumetra::lumetrad
