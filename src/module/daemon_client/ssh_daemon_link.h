// SPDX-License-Identifier: MIT
// lumetrad on another host, reached through OpenSSH: `ssh HOST lumetractl bridge` runs as a
// child whose standard input and output are the stream to that host's lumetrad. The remote
// lumetrad sees the ssh user there, so access stays that host's own; ssh checks the host key.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "daemon_link.h"

namespace lumetra {

// Why `host` cannot be an ssh destination ([user@]host): empty, an option (a leading '-'),
// blanks or control characters. Nothing when it can.
std::optional<std::string> SshHostRefusal(const std::string& host);

class SshDaemonLink final : public DaemonLink {
public:
    // `batchMode`: ssh may not ask for a password or passphrase (no person at a terminal to
    // answer); keys and the agent only. The host must pass SshHostRefusal.
    SshDaemonLink(std::string host, bool batchMode) : host_(std::move(host)), batchMode_(batchMode) {}
    ~SshDaemonLink() override { Close(); }

    // The ssh command line: ssh's own options, then the host and the remote command. With
    // LUMETRA_SSH_CONFIG set, ssh reads that configuration file instead of the user's.
    std::vector<std::string> Argv() const;

    std::string Connect() override;
    void Close() override;
    // ssh's last line on its standard error (its own reason, or the remote command's).
    std::string GoneReason() override;
    std::string Place() const override { return "on " + host_; }
    std::string Via() const override { return "via lumetrad on " + host_; }

    // How long a child that has closed its output may take to say why, before it is ended.
    static constexpr int kFarewellMs = 2000;

private:
    // Reads what ssh has written to its standard error, keeping the end of it.
    void TakeErrors();
    // Ends and reaps the child; its exit status as waitpid gives it, -1 when there is none.
    int EndChild();

    std::string host_;
    bool batchMode_;
    pid_t child_ = -1;
    int errorFd_ = -1;
    std::string errors_;  // the end of ssh's standard error
};

}  // namespace lumetra
