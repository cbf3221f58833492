// SPDX-License-Identifier: MIT
// The client side of lumetrad's socket.
#include "daemon_module_connection.h"

#include <sys/socket.h>

#include <algorithm>

namespace lumetra {

using namespace lumetra::lumetrad;

namespace {

std::string ModuleWords(const ModuleName& m) {
    return m.serial ? m.port : std::to_string(m.board) + "-" + std::to_string(m.instance);
}

}  // namespace

DaemonModuleConnection::DaemonModuleConnection(std::unique_ptr<DaemonLink> link, ModuleName module,
                                               Capabilities abilities, Clock& clock)
    : link_(std::move(link)), module_(std::move(module)), abilities_(abilities), clock_(clock) {}

DaemonModuleConnection::~DaemonModuleConnection() { Close(); }

Opened DaemonModuleConnection::Open(const std::string& socketPath, const ModuleName& module, Capabilities offered,
                                    Clock& clock) {
    return Open(std::make_unique<SocketDaemonLink>(socketPath), module, offered, clock);
}

Opened DaemonModuleConnection::Open(std::unique_ptr<DaemonLink> link, const ModuleName& module, Capabilities offered,
                                    Clock& clock) {
    // What lumetrad carries: reads, writes and module commands; not the board's own calls nor
    // the module's unasked time-of-day reports.
    Capabilities abilities;
    for (Capability c : {Capability::ClockProperties, Capability::PortStateAck, Capability::LocalTimescale,
                         Capability::ReadsOnRequest, Capability::SeparatorsInTexts})
        if (offered.Has(c)) abilities = abilities.With(c);
    std::unique_ptr<DaemonModuleConnection> c(new DaemonModuleConnection(std::move(link), module, abilities, clock));
    Opened opened;
    std::vector<ModuleName> served;
    if (std::string why = c->Served(served); !why.empty()) {
        opened.problem = why;
        return opened;
    }
    // The daemon must serve the module asked for.
    if (std::find(served.begin(), served.end(), module) == served.end()) {
        opened.problem = "lumetrad " + c->link_->Place() + " does not serve " + ModuleWords(module);
        return opened;
    }
    opened.connection = std::move(c);
    return opened;
}

DaemonModuleConnection::ModuleList DaemonModuleConnection::List(std::unique_ptr<DaemonLink> link, Clock& clock) {
    DaemonModuleConnection c(std::move(link), {}, {}, clock);
    ModuleList list;
    list.problem = c.Served(list.modules);
    c.Close();
    return list;
}

std::string DaemonModuleConnection::Served(std::vector<ModuleName>& modules) {
    if (std::string why = Connect(); !why.empty()) return why;
    Request list;
    list.kind = RequestKind::List;
    const std::optional<Reply> reply = Ask(list);
    if (!reply) return "lumetrad " + link_->Place() + ": " + downReason_;
    if (const auto* e = std::get_if<ErrorReply>(&reply->body)) return "lumetrad: " + e->error;
    if (const auto* listed = std::get_if<ListReply>(&reply->body))
        for (const ModuleEntry& m : listed->modules) modules.push_back(m.name);
    return {};
}

std::string DaemonModuleConnection::Connect() {
    if (std::string why = link_->Connect(); !why.empty()) return why;
    pending_.clear();
    downReason_.clear();
    return {};
}

std::string DaemonModuleConnection::Label() const { return ModuleWords(module_) + " " + link_->Via(); }

LinkWords DaemonModuleConnection::Words() const {
    return {(module_.serial ? "Serial port " : "Board connection ") + Label(), "connecting to lumetrad again at the next read"};
}

std::optional<Reply> DaemonModuleConnection::Ask(Request request) {
    const int fd = link_->Fd();
    if (fd < 0) return std::nullopt;
    request.id = nextId_++;
    const std::string line = RequestLine(request) + "\n";
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            downReason_ = link_->GoneReason();
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    const auto end = clock_.Now() + kReplyBound;
    for (;;) {
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            ParsedReply parsed = ParseReply(std::string_view(pending_).substr(0, newline));
            pending_.erase(0, newline + 1);
            if (parsed.reply && parsed.reply->id == request.id) return std::move(parsed.reply);
            continue;  // not this request's
        }
        if (clock_.RanOut() || clock_.Now() >= end) break;
        if (!clock_.WaitReadable(fd, std::chrono::duration_cast<Clock::Ms>(end - clock_.Now()))) continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            downReason_ = link_->GoneReason();
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
    Close();
    downReason_ = "lumetrad did not answer";
    return std::nullopt;
}

Outcome DaemonModuleConnection::Exchange(Request request, ExchangeReply& reply) {
    const Transport t = Carrier();
    request.module = module_;
    const std::optional<Reply> answer = Ask(request);
    if (!answer) {
        refusal_ = downReason_.empty() ? std::string("lumetrad: not connected") : downReason_;
        return Outcome::Refused(t, refusal_.c_str());
    }
    if (const auto* e = std::get_if<ErrorReply>(&answer->body)) {
        refusal_ = "lumetrad: " + e->error;
        return Outcome::Refused(t, refusal_.c_str());
    }
    if (const auto* x = std::get_if<ExchangeReply>(&answer->body)) {
        reply = *x;
        return x->outcome;
    }
    refusal_ = "lumetrad: the reply does not answer the request";
    return Outcome::Refused(t, refusal_.c_str());
}

Outcome DaemonModuleConnection::Read(ReadId read, ModuleRecords& records) {
    Request r;
    r.kind = RequestKind::Read;
    r.read = read;
    r.fresh = true;
    ExchangeReply x;
    const Outcome o = Exchange(r, x);
    if (!o || !x.read) return o;
    // Only the read's own fields are taken; the rest of `records` stays as it was.
    (void)TakeReadValues(read, ReadValues(read, x.records), records);
    return o;
}

Outcome DaemonModuleConnection::Write(WriteId write, const ModuleRecords& records) {
    Request r;
    r.kind = RequestKind::Write;
    r.write = write;
    r.records = records;
    ExchangeReply x;
    return Exchange(r, x);
}

Outcome DaemonModuleConnection::Run(ModuleCommand command) {
    Request r;
    r.kind = RequestKind::Command;
    r.command = command;
    ExchangeReply x;
    return Exchange(r, x);
}

LinkStep DaemonModuleConnection::Recover() {
    if (link_->Fd() >= 0) return LinkStep::Sound;
    if (std::string why = Connect(); !why.empty()) {
        downReason_ = why;
        return LinkStep::StillDown;
    }
    // Back only when lumetrad answers: ssh starts whether or not the host lets it in.
    Request hello;
    hello.kind = RequestKind::Hello;
    if (!Ask(hello)) return LinkStep::StillDown;
    return LinkStep::Reopened;
}

Outcome DaemonModuleConnection::Close() {
    link_->Close();
    return Outcome::Done(Carrier());
}

}  // namespace lumetra
