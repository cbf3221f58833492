// SPDX-License-Identifier: MIT
// The client side of lumetrad's socket.
#include "daemon_module_connection.h"

#include <sys/socket.h>

#include <algorithm>

namespace lumetra {

using namespace lumetra::lumetrad;

namespace {

// Sends each request to lumetrad as one line of text and waits for the reply line with the same
// id. Read, Write and Run go through Exchange; BoardCall talks to Ask directly. Ask sends and
// waits, and Answer then sorts the reply into the expected body or a refusal. pending_ keeps
// received bytes not yet used, and downReason_ keeps why the link ended. A connection counts as
// open only once lumetrad has listed the module, which Open and Recover both check through
// ConnectServing.
std::string ModuleWords(const ModuleName& m) {
    return m.serial ? m.port : std::to_string(m.board) + "-" + std::to_string(m.instance);
}

}  // namespace

DaemonModuleConnection::DaemonModuleConnection(std::unique_ptr<DaemonLink> link, ModuleName module,
                                               Capabilities abilities, Clock& clock, DaemonReads reads)
    : link_(std::move(link)), module_(std::move(module)), abilities_(abilities), clock_(clock), reads_(reads) {}

DaemonModuleConnection::~DaemonModuleConnection() { Close(); }

Opened DaemonModuleConnection::Open(const std::string& socketPath, const ModuleName& module, Capabilities offered,
                                    Clock& clock, DaemonReads reads) {
    return Open(std::make_unique<SocketDaemonLink>(socketPath), module, offered, clock, reads);
}

Opened DaemonModuleConnection::Open(std::unique_ptr<DaemonLink> link, const ModuleName& module, Capabilities offered,
                                    Clock& clock, DaemonReads reads) {
    // What lumetrad carries: reads, writes and module commands; not the board's own calls nor
    // the module's unasked time-of-day reports.
    Capabilities abilities;
    // Keeps what is both offered and on this list. From a serial connection's offer,
    // ClockProperties, PortStateAck and ReadsOnRequest stay and TimeOfDayReport drops out.
    for (Capability c : {Capability::ClockProperties, Capability::PortStateAck, Capability::LocalTimescale,
                         Capability::ReadsOnRequest, Capability::SeparatorsInTexts})
        if (offered.Has(c)) abilities = abilities.With(c);
    std::unique_ptr<DaemonModuleConnection> c(
        new DaemonModuleConnection(std::move(link), module, abilities, clock, reads));
    Opened opened;
    opened.problem = c->ConnectServing();
    // Unlike the serial Open, a failure leaves `connection` null, and the unfinished object is
    // destroyed on return.
    if (opened.problem.empty()) opened.connection = std::move(c);
    return opened;
}

DaemonModuleConnection::ModuleList DaemonModuleConnection::List(std::unique_ptr<DaemonLink> link, Clock& clock) {
    // A short-lived connection with no module name and no abilities; it only carries the list
    // request, so the read mode plays no part.
    DaemonModuleConnection c(std::move(link), {}, {}, clock, DaemonReads::LastPoll);
    ModuleList list;
    list.problem = c.Served(list.modules);
    c.Close();
    return list;
}

// Connects and appends the names lumetrad lists to `modules`. The return is empty on success and
// otherwise the reason; the link may still be open after an error reply, so callers close it.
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

std::string DaemonModuleConnection::ConnectServing() {
    std::vector<ModuleName> served;
    std::string why = Served(served);
    if (why.empty() && std::find(served.begin(), served.end(), module_) == served.end())
        why = "lumetrad " + link_->Place() + " does not serve " + ModuleWords(module_);
    // Closed on any failure, so that Recover sees no descriptor and tries again instead of
    // reporting Sound.
    if (!why.empty()) Close();
    return why;
}

std::string DaemonModuleConnection::Connect() {
    if (std::string why = link_->Connect(); !why.empty()) return why;
    // Drops what the old stream left behind; half a line from it would otherwise run into the
    // first reply of the new one.
    pending_.clear();
    downReason_.clear();
    return {};
}

std::string DaemonModuleConnection::Label() const { return ModuleWords(module_) + " " + link_->Via(); }

LinkWords DaemonModuleConnection::Words() const {
    return {(module_.serial ? "Serial port " : "Board connection ") + Label(), "connecting to lumetrad again at the next read"};
}

// Writes a fresh id into the caller's request, which Ask needs to recognise the reply. On a closed
// link it fails at once and leaves downReason_ as it was, so the earlier reason is the one
// reported.
bool DaemonModuleConnection::Send(Request& request) {
    const int fd = link_->Fd();
    if (fd < 0) return false;
    request.id = nextId_++;
    const std::string line = RequestLine(request) + "\n";
    // send may take only part of the line: if 200 of 300 bytes go out, the next round starts at
    // byte 200 with 100 left.
    for (std::size_t done = 0; done < line.size();) {
        // Without MSG_NOSIGNAL, writing to a stream whose other end has closed would raise
        // SIGPIPE, which by default ends the process.
        const ssize_t n = send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            downReason_ = link_->GoneReason();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns the reply to `request`, or nothing when the link failed or time ran out. When
// `interrupted` first says true, `onInterrupt` is sent once, and the wait for the original reply
// goes on within the same time limit.
std::optional<Reply> DaemonModuleConnection::Ask(Request request, const std::function<bool()>& interrupted,
                                                 const std::optional<Request>& onInterrupt) {
    if (!Send(request)) return std::nullopt;
    const int fd = link_->Fd();
    // Without a callback this starts out true, so the empty function is never called and the waits
    // are not shortened.
    bool told = !interrupted;
    const auto end = clock_.Now() + kReplyBound;
    for (;;) {
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            // The view points into pending_, so the line has to be parsed before it is erased.
            ParsedReply parsed = ParseReply(std::string_view(pending_).substr(0, newline));
            pending_.erase(0, newline + 1);
            if (parsed.reply && parsed.reply->id == request.id) return std::move(parsed.reply);
            continue;  // not this request's
        }
        if (!told && interrupted()) {
            told = true;
            if (onInterrupt) {
                Request stop = *onInterrupt;
                if (!Send(stop)) return std::nullopt;
            }
        }
        if (clock_.RanOut() || clock_.Now() >= end) break;
        auto wait = std::chrono::duration_cast<Clock::Ms>(end - clock_.Now());
        // While an interruption is still possible, waits are cut to 100 ms so the callback is
        // asked again soon: with 5 s left it waits 100 ms, and after the interruption the full
        // remainder.
        if (!told) wait = std::min(wait, Clock::Ms(100));
        if (!clock_.WaitReadable(fd, wait)) continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            downReason_ = link_->GoneReason();
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
    // Later requests now fail at once in Send until Recover has connected again.
    Close();
    downReason_ = "lumetrad did not answer";
    return std::nullopt;
}

// An Outcome holds only a pointer to its text, and `why` ends with this call, so the pointer comes
// from KeptRefusal instead.
Outcome DaemonModuleConnection::Refuse(std::string why) {
    return Outcome::Refused(Carrier(), KeptRefusal(why));
}

// Gives the body of the expected type, or null with `failure` set. The pointer leads into
// `answer`, so callers keep the reply in a variable for as long as they use the body.
template <typename Body>
const Body* DaemonModuleConnection::Answer(const std::optional<Reply>& answer, Outcome& failure) {
    if (!answer) {
        failure = Refuse(downReason_.empty() ? std::string("lumetrad: not connected") : downReason_);
        return nullptr;
    }
    if (const auto* e = std::get_if<ErrorReply>(&answer->body)) {
        failure = Refuse("lumetrad: " + e->error);
        return nullptr;
    }
    const auto* body = std::get_if<Body>(&answer->body);
    if (body == nullptr) failure = Refuse("lumetrad: the reply does not answer the request");
    return body;
}

// Two kinds of failure come back here: a refusal when no usable reply arrived, with `reply` left
// alone, and otherwise the outcome lumetrad reported for the exchange itself.
Outcome DaemonModuleConnection::Exchange(Request request, ExchangeReply& reply) {
    request.module = module_;
    Outcome failure;
    const std::optional<Reply> answer = Ask(request);
    const auto* x = Answer<ExchangeReply>(answer, failure);
    if (x == nullptr) return failure;
    reply = *x;
    return x->outcome;
}

Outcome DaemonModuleConnection::Read(ReadId read, ModuleRecords& records) {
    Request r;
    r.kind = RequestKind::Read;
    r.read = read;
    r.fresh = reads_ == DaemonReads::Fresh;
    ExchangeReply x;
    const Outcome o = Exchange(r, x);
    if (!o || !x.read) return o;
    // Only the read's own fields are taken; the rest of `records` stays as it was.
    CopyReadFields(read, x.records, records);
    return o;
}

Outcome DaemonModuleConnection::Write(WriteId write, const ModuleRecords& records) {
    Request r;
    r.kind = RequestKind::Write;
    r.write = write;
    // The whole set of records travels along; `write` says which of them is meant.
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

Outcome DaemonModuleConnection::BoardCall(const BoardRequest& board, nlohmann::json& result,
                                          const std::function<bool()>& interrupted,
                                          const std::optional<BoardRequest>& onInterrupt) {
    Request r;
    r.kind = RequestKind::Board;
    r.module = module_;
    r.board = board;
    std::optional<Request> stop;
    if (onInterrupt) {
        // Copied from the main request, so the stop goes to the same module with the same kind;
        // Send gives it an id of its own.
        stop = r;
        stop->board = *onInterrupt;
    }
    Outcome failure;
    const std::optional<Reply> answer = Ask(r, interrupted, stop);
    const auto* b = Answer<BoardReply>(answer, failure);
    if (b == nullptr) return failure;
    // The body type is the same for all board calls, so the operation is compared as well before
    // `result` is touched.
    if (b->op != board.op) return Refuse("lumetrad: the reply does not answer the request");
    result = b->result;
    return Outcome::Done(Carrier());
}

LinkStep DaemonModuleConnection::Recover() {
    // An open descriptor is enough for Sound; nothing is sent to test it, so a lumetrad that has
    // gone shows up at the next request.
    if (link_->Fd() >= 0) return LinkStep::Sound;
    if (std::string why = ConnectServing(); !why.empty()) {
        // Stored after the attempt, because a Connect that succeeds clears downReason_ even when
        // the module then turns out not to be served.
        downReason_ = why;
        return LinkStep::StillDown;
    }
    return LinkStep::Reopened;
}

Outcome DaemonModuleConnection::Close() {
    link_->Close();
    return Outcome::Done(Carrier());
}

}  // namespace lumetra
