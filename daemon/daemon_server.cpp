// SPDX-License-Identifier: MIT
// lumetrad's socket and its one serving thread.
#include "daemon_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "audit_log.h"
#include "audited_connection.h"
#include "module_events.h"

namespace lumetra::lumetrad {
namespace {

std::string ModuleWords(const ModuleName& m) {
    return m.serial ? "serial port " + m.port
                    : "board " + std::to_string(m.board) + " instance " + std::to_string(m.instance);
}

// The id is optional because some refusals belong to no request that could be read, such as an
// overlong line. The kind is Hello whatever was asked; the ErrorReply body is what marks the
// failure.
Reply ErrorFor(std::optional<std::int64_t> id, std::string text) { return Reply{id, RequestKind::Hello, ErrorReply{std::move(text)}}; }

// Every field of the write, as its text, taken by the description's own rules: a value the
// command line or the editors would refuse is refused here too.
std::optional<std::string> CheckWrite(WriteId write, const ModuleRecords& records) {
    // Each field that belongs to this write is turned into text and parsed back into a scratch
    // record that is thrown away. Only the first refusal matters; it is returned with the field's
    // key in front, and nullopt means that every field passed.
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields) {
            if (f.write != write || f.type == ValueType::Placeholder) continue;
            ModuleRecords scratch;
            if (auto why = ParseField(f, FieldText(f, records), scratch, LongText::Refuse))
                return std::string(f.key) + " " + *why;
        }
    return std::nullopt;
}

}  // namespace

// A failed eventfd cannot be returned from here, so wakeFd_ stays negative and Listen or Adopt
// refuses. The sinks capture this, so the owners must end before the server's members do.
DaemonServer::DaemonServer(std::vector<std::unique_ptr<ModuleOwner>> owners) : owners_(std::move(owners)) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    for (auto& o : owners_) o->SetEventSink([this](std::vector<ModuleEvent> events) { Publish(std::move(events)); });
}

// The order matters. An owner may be waiting for image bytes, up to kImageStallBound, so ForgetAll
// wakes it before the join. wakeFd_ is closed only after the join, because an owner's last job may
// still write to it through Deliver.
DaemonServer::~DaemonServer() {
    boardOps_.ForgetAll();  // no owner waits for a client's image any more
    owners_.clear();  // joins the owners before what they report to goes
    for (auto& [serial, c] : clients_) close(c.fd);
    if (listenFd_ >= 0) close(listenFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Binds and listens at path; an empty string means success, anything else is the reason for
// people.
std::string DaemonServer::Listen(const std::string& path) {
    if (wakeFd_ < 0) return std::string("eventfd: ") + std::strerror(errno);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit too: with Linux's 108-byte sun_path, a path of 107 bytes is
    // taken and one of 108 is refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return "socket path '" + path + "' is empty or too long";
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path is refused as not being a
    // socket, even when it points to one.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return path + " exists and is not a socket; not replacing it";
        // A socket file outlives the process that bound it, and bind fails while the name exists.
        // Connecting tells a live daemon, which is left alone, from a leftover file, which is
        // removed.
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0) return std::string("socket: ") + std::strerror(errno);
        const bool answered = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(probe);
        if (answered) return path + ": another lumetrad answers there";
        if (unlink(path.c_str()) != 0) return "cannot remove the stale socket " + path + ": " + std::strerror(errno);
    } else if (errno != ENOENT) {
        return path + ": " + std::strerror(errno);
    }
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) return std::string("socket: ") + std::strerror(errno);
    // Created 0660 from the start: nobody else gets in between bind and chmod.
    const mode_t old = umask(0117);
    // A socket file starts from mode 0777, and the mask 0117 takes away execute for all and
    // everything for others, leaving 0660.
    const int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int bindErrno = errno;
    // The umask belongs to the whole process, so it is put back before either way out.
    umask(old);
    if (bound != 0) return "cannot bind " + path + ": " + std::strerror(bindErrno);
    if (listen(listenFd_, 64) != 0) return "cannot listen on " + path + ": " + std::strerror(errno);
    // Set only once everything has succeeded, because Serve unlinks path_ when it ends and must
    // not remove a file this server did not bind.
    path_ = path;
    return {};
}

// Takes over a socket that is already listening; the destructor closes it. It must be
// non-blocking, since Accept calls accept4 until it fails. path_ stays empty, so Serve leaves the
// socket's file in place.
std::string DaemonServer::Adopt(int fd) {
    if (wakeFd_ < 0) return std::string("eventfd: ") + std::strerror(errno);
    listenFd_ = fd;
    return {};
}

ModuleOwner* DaemonServer::Find(const ModuleName& name) {
    for (auto& o : owners_)
        if (o->Name() == name) return o.get();
    return nullptr;
}

// Only buffers the line; WriteTo sends it. The answered count lets Serve see when a client whose
// input has ended is owed nothing more.
void DaemonServer::Queue(Client& client, const Reply& reply) {
    ++client.answered;
    client.out += ReplyLine(reply);
    client.out += '\n';
}

// Called from owner threads, so it touches only done_, under the mutex. Clients are named by
// serial and looked up later on the serving thread, which alone uses clients_.
void DaemonServer::Deliver(std::uint64_t serial, std::string line) {
    {
        std::lock_guard lock(doneMutex_);
        done_.emplace_back(serial, std::move(line));
    }
    const std::uint64_t one = 1;
    // A full counter already wakes the loop.
    if (write(wakeFd_, &one, sizeof one) < 0 && errno != EAGAIN) return;
}

void DaemonServer::TakeCompletions() {
    // The counter is read before the list is taken: a line added after the swap writes the counter
    // after this read and wakes the loop again. Three deliveries may end as one read of 3, and the
    // swap then takes all three lines.
    std::uint64_t count = 0;
    if (read(wakeFd_, &count, sizeof count) < 0 && errno != EAGAIN) return;
    std::vector<std::pair<std::uint64_t, std::string>> done;
    {
        std::lock_guard lock(doneMutex_);
        // Swapping keeps the lock short, so owners are not held up while sockets are written.
        done.swap(done_);
    }
    for (auto& [serial, line] : done) {
        auto it = clients_.find(serial);
        if (it == clients_.end()) continue;  // gone meanwhile
        // These lines do not go through Queue, so they are counted here.
        ++it->second.answered;
        it->second.out += line;
        it->second.out += '\n';
        WriteTo(it->second);
    }
    TakeEvents();
}

// An empty return means that the reply is queued or will come from the owner's job; any other text
// is a refusal that Handle sends. Either way the request gets one reply.
std::string DaemonServer::HandleExchange(std::uint64_t serial, Client& client, const Request& r) {
    ModuleOwner* owner = Find(r.module);
    if (owner == nullptr) return "no " + ModuleWords(r.module) + " is served here";
    // From the last poll; what no poll has delivered yet is asked of the module now.
    if (r.kind == RequestKind::Read && !r.fresh && owner->Delivered(r.read)) {
        ExchangeReply x{Outcome::Done(Transport::Board), r.read, {}};
        x.outcome = owner->Polled(r.read, x.records);
        // Answered here and now, on the thread that serves the client.
        Queue(client, Reply{r.id, r.kind, x});
        return {};
    }
    if (r.kind == RequestKind::Write)
        if (auto why = CheckWrite(r.write, r.records)) return *why;
    // Who asked is settled now and copied into the job, because the client may be gone by the time
    // the owner runs it.
    const std::string who = AuditPeer(client.peer.uid, client.peer.pid);
    const std::string user = client.peer.user, program = ProgramOf(client.peer.pid);
    // The job runs on the owner's thread and carries the serial, not the Client, which the serving
    // thread may erase meanwhile. It is mutable so that it can wipe the password in its own copy
    // of the request.
    const bool queued =
        owner->Submit([this, serial, r = r, who, user, program](ModuleConnection* c, PollSnapshot& snap) mutable {
        ExchangeReply x{Outcome::Done(Transport::Board), std::nullopt, {}};
        if (c == nullptr) {
            Deliver(serial, ReplyLine(ErrorFor(r.id, "the module could not be opened")));
            return;
        }
        switch (r.kind) {
            case RequestKind::Read:
                x.read = r.read;
                // The read works on a copy of the snapshot, so a failed one leaves the snapshot's
                // records and known flags as they were; only its outcome is recorded.
                x.records = snap.records;
                x.outcome = c->Read(r.read, x.records);
                if (x.outcome) {
                    snap.records = x.records;
                    snap.known[static_cast<std::size_t>(r.read)] = true;
                }
                snap.outcomes[static_cast<std::size_t>(r.read)] = x.outcome;
                break;
            case RequestKind::Write: {
                // Starting from the snapshot keeps the module's last known values in every field
                // the write does not name.
                ModuleRecords after = snap.records;
                // Only the write's own fields come from the client.
                (void)TakeWriteValues(r.write, WriteValues(r.write, r.records), after);
                // The MAC address goes with the password the client sent, which is kept no longer
                // than the write and never in the audit line.
                char (&password)[sizeof after.macAddress.password] = after.macAddress.password;
                std::memcpy(password, r.records.macAddress.password, sizeof password);
                x.outcome = c->Write(r.write, after);
                // The reference points into after, so the records stored in the snapshot below
                // hold zeros there. Unlike a plain memset, explicit_bzero is not dropped when the
                // buffer is not read again.
                explicit_bzero(password, sizeof password);
                explicit_bzero(r.records.macAddress.password, sizeof r.records.macAddress.password);
                // Audited whether or not the write succeeded, and before the snapshot is replaced,
                // since the description needs the old values.
                AuditChangeFor(who, AuditModuleName(*c), DescribeWrite(r.write, snap.records, snap.known, after),
                               x.outcome);
                if (x.outcome) {
                    // Told to watchers as it is done; the next poll then sees no change of its own.
                    ModuleEvent written = SettingsWritten(r.module, r.write, snap.records, after, user, program, EventTimeNow());
                    // A write that leaves the values as they were is no event.
                    if (written.before != written.after) Publish({std::move(written)});
                    snap.records = after;
                }
                break;
            }
            default:
                x.outcome = c->Run(r.command);
                AuditChangeFor(who, AuditModuleName(*c), CommandName(r.command), x.outcome);
                break;
        }
        Deliver(serial, ReplyLine(Reply{r.id, r.kind, x}));
    });
    if (!queued) return "the module has too many requests waiting; try again";
    return {};
}

// Every line counts as asked, even one that does not parse, since it too gets a reply. Hello is
// answered before the rights are checked, so any client can learn its own. The write check comes
// first: a client with neither right is told of the admin group when it asks for a change.
void DaemonServer::Handle(std::uint64_t serial, Client& client, std::string_view line) {
    ++client.asked;
    const ParsedRequest p = ParseRequest(line);
    if (!p.request) return Queue(client, ErrorFor(p.id, p.error));
    const Request& r = *p.request;
    if (r.kind == RequestKind::Hello) return Queue(client, Reply{r.id, r.kind, HelloReply{client.peer.user, client.peer.mayWrite}});
    // A refusal names the group that what was asked needs.
    const bool boardChange = r.kind == RequestKind::Board && BoardOpChanges(r.board.op);
    const bool changes = r.kind == RequestKind::Write || r.kind == RequestKind::Command || boardChange;
    if (changes && !client.peer.mayWrite)
        return Queue(client, ErrorFor(r.id, std::string(boardChange ? "board resets, reference changes and image updates"
                                                                    : "writes and commands") +
                                                " need group " + kAdminGroup + " (or root); " + client.peer.user +
                                                " is not a member"));
    if (!client.peer.mayRead)
        return Queue(client, ErrorFor(r.id, std::string("reading needs group ") + kReadGroup + " (or root); " +
                                                client.peer.user + " is not a member"));
    if (r.kind == RequestKind::Watch) return StartWatch(client, r);
    if (r.kind == RequestKind::List) {
        ListReply list;
        for (auto& o : owners_) list.modules.push_back(o->Entry());
        return Queue(client, Reply{r.id, r.kind, list});
    }
    if (r.kind == RequestKind::Board) {
        if (std::string why = boardOps_.Handle(serial, AuditPeer(client.peer.uid, client.peer.pid), r, owners_); !why.empty())
            Queue(client, ErrorFor(r.id, why));
        return;
    }
    if (std::string why = HandleExchange(serial, client, r); !why.empty()) Queue(client, ErrorFor(r.id, why));
}

void DaemonServer::Accept() {
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // Taken and closed rather than left in the backlog, where it would keep the listening
        // socket readable and the loop spinning.
        if (clients_.size() >= kMaxClients) {
            close(fd);
            continue;
        }
        Client c;
        c.fd = fd;
        c.peer = PeerOf(fd);
        // Serials only count up, so a late reply for a client that left finds nobody, even if the
        // kernel has given its descriptor number to a new one.
        clients_.emplace(nextSerial_++, std::move(c));
    }
}

// One recv per pass gives the other clients their turn; poll reports whatever is left again.
void DaemonServer::ReadFrom(std::uint64_t serial, Client& client) {
    char buffer[4096];
    const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
    if (n == 0) {
        // What it asked is still answered; a line without its end is no request.
        client.inputEnded = true;
        client.in.clear();
        return;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        client.closing = true;
        client.out.clear();
        return;
    }
    if (n < 0) return;
    client.in.append(buffer, static_cast<std::size_t>(n));
    // With "a\nb\nc" in the buffer, a and b are handled, start ends at 4, and the erase leaves "c"
    // to wait for its end. The view handed to Handle points into client.in, which must not change
    // during the call.
    std::size_t start = 0;
    for (std::size_t end; !client.closing && (end = client.in.find('\n', start)) != std::string::npos; start = end + 1)
        Handle(serial, client, std::string_view(client.in).substr(start, end - start));
    client.in.erase(0, start);
    if (!client.closing && client.in.size() > kMaxRequestBytes) {
        // No end in sight: answer once, then part.
        Queue(client, ErrorFor(std::nullopt, "the request is longer than " + std::to_string(kMaxRequestBytes) + " bytes"));
        client.in.clear();
        client.closing = true;
    }
}

void DaemonServer::WriteTo(Client& client) {
    while (!client.out.empty()) {
        // Without MSG_NOSIGNAL, a peer that has closed its end would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n = send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            client.out.clear();
            client.closing = true;
            return;
        }
        client.out.erase(0, static_cast<std::size_t>(n));
    }
}

// Runs until stopFd reports anything or poll fails. Slots 0 to 2 are fixed and clients follow, so
// serials[i] belongs to fds[i + 3]: the second client is fds[4].
void DaemonServer::Serve(int stopFd) {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> serials;
    for (;;) {
        fds.clear();
        serials.clear();
        fds.push_back({stopFd, POLLIN, 0});
        fds.push_back({wakeFd_, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        for (auto& [serial, c] : clients_) {
            // A socket at its end of input stays readable, and an idle one stays writable, so
            // asking for either without need would make poll return at once, over and over.
            const short events =
                static_cast<short>((c.closing || c.inputEnded ? 0 : POLLIN) | (c.out.empty() ? 0 : POLLOUT));
            fds.push_back({c.fd, events, 0});
            serials.push_back(serial);
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;
        if (fds[1].revents & POLLIN) TakeCompletions();
        if (fds[2].revents & POLLIN) Accept();
        for (std::size_t i = 0; i < serials.size(); ++i) {
            // Clients accepted in this pass are not in serials; their turn comes after the next
            // poll.
            auto it = clients_.find(serials[i]);
            if (it == clients_.end()) continue;
            Client& c = it->second;
            const short re = fds[i + 3].revents;
            if (re & (POLLIN | POLLHUP | POLLERR)) {
                // Gone both ways once its input had ended: nobody reads the rest.
                if (c.inputEnded) {
                    c.closing = true;
                    c.out.clear();
                } else {
                    ReadFrom(serials[i], c);
                }
            }
            // Replies made just now go out at once; what the socket does not take waits for POLLOUT.
            if ((re & POLLOUT) || !c.out.empty()) WriteTo(c);
        }
        // Clients are erased only here, so the references used above stay valid through the pass.
        for (auto it = clients_.begin(); it != clients_.end();) {
            Client& c = it->second;
            // A client that stops reading is dropped rather than holding replies without end.
            const bool allAnswered = c.inputEnded && c.out.empty() && c.answered >= c.asked;
            // A client that ended its input after 3 requests with 2 answered stays until the
            // owner's last reply has come and been sent.
            if (c.out.size() > kMaxQueuedReplyBytes || (c.closing && c.out.empty()) || allAnswered) {
                // Ends the client's image upload, so that an owner waiting for its bytes is freed
                // at once.
                boardOps_.Forget(it->first);
                close(c.fd);
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace lumetra::lumetrad
