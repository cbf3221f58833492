// SPDX-License-Identifier: MIT
// How a client reaches lumetrad: its socket on this host, or a program whose standard input and
// output lead to it (ssh HOST lumetractl bridge). Either way the client sees one stream socket.
#pragma once

#include <memory>
#include <string>

namespace lumetra {

class DaemonLink {
public:
    virtual ~DaemonLink() = default;
    // Connects; why not, empty when connected. Fd() is then the stream to lumetrad.
    virtual std::string Connect() = 0;
    int Fd() const { return fd_; }
    // Closes the stream and whatever carried it.
    virtual void Close();
    // Why the stream ended (a reply or a send failed); the link is closed after it.
    virtual std::string GoneReason();
    // Where lumetrad is, for messages: "at /run/lumetra/lumetrad.sock", "on host".
    virtual std::string Place() const = 0;
    // How the module is reached, for its label: "via lumetrad", "via lumetrad on host".
    virtual std::string Via() const = 0;

protected:
    int fd_ = -1;
};

// lumetrad's Unix socket on this host.
class SocketDaemonLink final : public DaemonLink {
public:
    explicit SocketDaemonLink(std::string path) : path_(std::move(path)) {}
    ~SocketDaemonLink() override { Close(); }
    std::string Connect() override;
    std::string Place() const override { return "at " + path_; }
    std::string Via() const override { return "via lumetrad"; }

private:
    std::string path_;
};

}  // namespace lumetra
