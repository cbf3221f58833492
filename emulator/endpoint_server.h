// SPDX-License-Identifier: MIT
// The board endpoint: one Unix socket per board, one thread per connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim.h"

namespace horixsim {

class EndpointServer {
public:
    EndpointServer(Sim& sim, Board& board, std::string path);
    ~EndpointServer();
    EndpointServer(const EndpointServer&) = delete;
    EndpointServer& operator=(const EndpointServer&) = delete;

    // Creates the socket; false with a reason in *why.
    bool Open(std::string* why);
    // Accepts connections until the program stops.
    void Start();
    // Waits for every thread (the stop descriptor must have fired) and removes the socket.
    void Join();
    const std::string& Path() const { return path_; }

private:
    void AcceptLoop();
    void Serve(int fd);
    // Answers one frame; false ends the connection.
    bool Answer(int fd, uint32_t code, std::vector<uint8_t>& buf);
    // Carries out a wait request; false for a waitId this board does not know.
    bool WaitFor(uint32_t id, uint32_t arg, int fd, uint32_t* third);

    Sim& sim_;
    Board& board_;
    std::string path_;
    int listenFd_ = -1;
    std::thread acceptor_;
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    // Joins the threads of clients that have gone, so that a long run does not pile them up.
    void Reap();

    std::mutex mu_;
    std::list<Connection> connections_;
};

}  // namespace horixsim
