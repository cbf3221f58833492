// SPDX-License-Identifier: MIT
// A module reached through lumetrad's socket: reads, writes and commands go to the daemon,
// which owns the module; failures come back as the module's own outcomes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "daemon_link.h"
#include "daemon_protocol.h"
#include "module_connection.h"

namespace lumetra {

// The socket clients use when LUMETRA_SOCKET names none.
inline constexpr const char* kDefaultDaemonSocket = "/run/lumetra/lumetrad.sock";

// Where a read's values come from: lumetrad's last poll, which costs the module nothing more
// however many clients read it (a read the poll has not delivered yet is asked at once), or the
// module, asked now.
enum class DaemonReads { Fresh, LastPoll };

class DaemonModuleConnection final : public ModuleConnection {
public:
    // Connects to lumetrad at `socketPath` and makes sure it serves `module`. `offered` is what
    // the module's own carrier can do; the board's own calls stay with direct connections.
    static Opened Open(const std::string& socketPath, const lumetrad::ModuleName& module, Capabilities offered,
                       Clock& clock = SystemClock(), DaemonReads reads = DaemonReads::LastPoll);
    // The same through `link`: lumetrad's socket here, or another host's lumetrad over ssh.
    static Opened Open(std::unique_ptr<DaemonLink> link, const lumetrad::ModuleName& module, Capabilities offered,
                       Clock& clock = SystemClock(), DaemonReads reads = DaemonReads::LastPoll);
    // The modules lumetrad serves through `link`, or why they cannot be listed.
    struct ModuleList {
        std::vector<lumetrad::ModuleName> modules;
        std::string problem;  // empty when listed
    };
    static ModuleList List(std::unique_ptr<DaemonLink> link, Clock& clock = SystemClock());
    ~DaemonModuleConnection() override;

    Capabilities Abilities() const override { return abilities_; }
    std::string Label() const override;
    LinkWords Words() const override;
    Outcome Read(ReadId read, ModuleRecords& records) override;
    Outcome Write(WriteId write, const ModuleRecords& records) override;
    Outcome Run(ModuleCommand command) override;
    bool Lost() const override { return link_->Fd() < 0; }
    std::string DownReason() const override { return downReason_; }
    LinkStep Recover() override;
    Outcome Close() override;

    // One of the board's operations through lumetrad: its result, or why there is none (refused,
    // lumetrad gone or silent, a reply that cannot be read). While the reply is awaited,
    // `interrupted` is asked every 100 ms; once it says yes, `onInterrupt` is sent, and the reply
    // is still awaited.
    Outcome BoardCall(const lumetrad::BoardRequest& request, nlohmann::json& result,
                      const std::function<bool()>& interrupted = {},
                      const std::optional<lumetrad::BoardRequest>& onInterrupt = std::nullopt);

    // How long one reply may take before the connection counts as lost.
    static constexpr std::chrono::seconds kReplyBound{30};

private:
    DaemonModuleConnection(std::unique_ptr<DaemonLink> link, lumetrad::ModuleName module, Capabilities abilities,
                           Clock& clock, DaemonReads reads);
    // Connects the link; why not, empty when connected.
    std::string Connect();
    // Connects and adds the modules lumetrad serves to `modules`: lumetrad has answered when
    // this is empty (ssh starts whether or not the host lets it in); why not otherwise.
    std::string Served(std::vector<lumetrad::ModuleName>& modules);
    // Connects and makes sure lumetrad serves the module; why not (the connection is then
    // closed), empty when it does. A lumetrad started again may serve other modules than before.
    std::string ConnectServing();
    // Sends `request` with the next id and waits for its reply; nothing when lumetrad went away
    // or did not answer in time (the connection is then closed and DownReason says which).
    std::optional<lumetrad::Reply> Ask(lumetrad::Request request, const std::function<bool()>& interrupted = {},
                                       const std::optional<lumetrad::Request>& onInterrupt = std::nullopt);
    // Sends one request line with the next id; false when lumetrad went away (closed then).
    bool Send(lumetrad::Request& request);
    // Ask for a read, write or command; a refusal becomes a Refused outcome.
    Outcome Exchange(lumetrad::Request request, lumetrad::ExchangeReply& reply);
    // A Refused outcome whose text is `why`.
    Outcome Refuse(std::string why);
    // The answer's body of the kind asked for; null, with `failure` set, when lumetrad refused,
    // went away or answered with something else.
    template <typename Body>
    const Body* Answer(const std::optional<lumetrad::Reply>& answer, Outcome& failure);
    Transport Carrier() const { return module_.serial ? Transport::Serial : Transport::Board; }

    std::unique_ptr<DaemonLink> link_;
    lumetrad::ModuleName module_;
    Capabilities abilities_;
    Clock& clock_;
    DaemonReads reads_;
    std::int64_t nextId_ = 1;
    std::string pending_;     // received, not yet a whole line
    std::string downReason_;
};

}  // namespace lumetra
