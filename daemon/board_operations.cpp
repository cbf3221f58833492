// SPDX-License-Identifier: MIT
// The board's operations on the board owner's thread, and the image bytes a client streams.
#include "board_operations.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "audit_log.h"

namespace lumetra::lumetrad {
namespace {

// The module sends a time-of-day report every second.
constexpr std::chrono::milliseconds kTodReportWait{1500};

std::string ErrorLine(std::int64_t id, std::string text) {
    return ReplyLine(Reply{id, RequestKind::Hello, ErrorReply{std::move(text)}});
}

std::string ResultLine(std::int64_t id, BoardOp op, nlohmann::json result) {
    return ReplyLine(Reply{id, RequestKind::Board, BoardReply{op, std::move(result)}});
}

// The owner of board `name.board`'s first served instance: the one thread that uses the board's
// handle. A serial module is its own owner.
ModuleOwner* BoardOwner(const std::vector<std::unique_ptr<ModuleOwner>>& owners, const ModuleName& name) {
    ModuleOwner* found = nullptr;
    for (const auto& o : owners) {
        const ModuleName& n = o->Name();
        if (name.serial ? n == name : (!n.serial && n.board == name.board && (!found || n.instance < found->Name().instance)))
            found = o.get();
    }
    return found;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

}  // namespace

// One client's image update: the two images as they arrive, and the session that sends them.
struct BoardOperations::Update {
    std::array<ImageAnnounce, 2> images;
    std::array<int, 2> fds{-1, -1};
    std::array<std::string, 2> paths;  // where the session opens them
    std::mutex mutex;
    std::condition_variable arrived;
    std::array<std::uint64_t, 2> received{0, 0};  // bytes from the start of each image, under mutex
    std::atomic<bool> gone{false}, stop{false};
    // The board owner's own.
    std::unique_ptr<UpdateSession> session;
    int sending = -1;       // the image whose upload is under way
    std::uint64_t asked = 0;  // blocks of it asked for so far

    ~Update() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }

    void Wake() {
        { std::lock_guard lock(mutex); }
        arrived.notify_all();
    }

    // Asked by the upload before each block and once after the last: whether to end it (the
    // client went or stopped, or no bytes came within kImageStallBound), after waiting until
    // the image holds the bytes the next block needs.
    bool Stopping() {
        if (gone || stop) return true;
        if (sending < 0) return false;
        const std::uint64_t length = images[static_cast<std::size_t>(sending)].length;
        const std::uint64_t need = std::min<std::uint64_t>(length, (asked + 1) * HORIX_US_BLOCK_SIZE);
        ++asked;
        std::unique_lock lock(mutex);
        std::uint64_t seen = received[static_cast<std::size_t>(sending)];
        while (received[static_cast<std::size_t>(sending)] < need && !gone && !stop) {
            const bool woke = arrived.wait_for(lock, kImageStallBound) == std::cv_status::no_timeout;
            const std::uint64_t now = received[static_cast<std::size_t>(sending)];
            if (!woke && now == seen) return true;  // the client stalled: give up on it
            seen = now;
        }
        return gone || stop;
    }

    // A text of the session's with the images' names in place of where lumetrad keeps them.
    std::string Named(std::string text) const {
        for (std::size_t i = 0; i < paths.size(); ++i) ReplaceAll(text, paths[i], images[i].name);
        return text;
    }
};

BoardOperations::BoardOperations(Deliver deliver) : deliver_(std::move(deliver)) {}

BoardOperations::~BoardOperations() { ForgetAll(); }

void BoardOperations::Forget(std::uint64_t client) {
    auto it = updates_.find(client);
    if (it == updates_.end()) return;
    it->second->gone = true;
    it->second->Wake();
    updates_.erase(it);
}

void BoardOperations::ForgetAll() {
    while (!updates_.empty()) Forget(updates_.begin()->first);
}

std::string BoardOperations::Handle(std::uint64_t client, const std::string& who, const Request& r,
                                    const std::vector<std::unique_ptr<ModuleOwner>>& owners) {
    ModuleOwner* owner = BoardOwner(owners, r.module);
    if (owner == nullptr)
        return r.module.serial ? "no serial port " + r.module.port + " is served here"
                               : "no module of board " + std::to_string(r.module.board) + " is served here";
    const BoardRequest& b = r.board;
    switch (b.op) {
        case BoardOp::UpdateBegin: return Begin(client, who, r, *owner);
        case BoardOp::UpdateData: return Take(client, r);
        case BoardOp::UpdateTick:
        case BoardOp::UpdateStop: return Tick(client, who, r, *owner);
        default: break;
    }
    const std::int64_t id = r.id;
    const bool queued = owner->Submit([this, client, who, id, b](ModuleConnection* c, PollSnapshot&) {
        if (c == nullptr) return deliver_(client, ErrorLine(id, "the module could not be opened"));
        // The board's own audit lines name the client.
        const AuditOnBehalf onBehalf(who);
        nlohmann::json result;
        switch (b.op) {
            case BoardOp::Status: {
                StatusResult s;
                s.noTimeOfDay = c->Can(Capability::TimeOfDayReport) && !c->WaitForTimeOfDay(kTodReportWait);
                if (!s.noTimeOfDay) {
                    s.values = ReadBoardStatusValues(*c);
                    s.versionRead = ReadVersionsChecked(*c, s.versions);
                }
                result = StatusResultJson(s);
                break;
            }
            case BoardOp::Events: {
                EventWatcher watcher = b.baseline ? EventWatcher(*b.baseline) : EventWatcher();
                EventsResult e;
                e.outcome = watcher.TickEvents(*c, e.events);
                e.stamps = watcher.Baseline();
                result = EventsResultJson(e);
                break;
            }
            case BoardOp::Refs: {
                RefTableChange t;
                t.change = Outcome::Done(Transport::Board);
                t.read = ReadRefTable(*c, t.table);
                result = RefsResultJson(t);
                break;
            }
            case BoardOp::RefsAdd:
                result = RefsResultJson(
                    ChangeRefTable(*c, SystemClock(), [&b](ModuleConnection& m) { return AddRefEntry(m, b.entry); }));
                break;
            case BoardOp::RefsRemove:
                result = RefsResultJson(
                    ChangeRefTable(*c, SystemClock(), [&b](ModuleConnection& m) { return RemoveRefEntry(m, b.index); }));
                break;
            default: result = ResetResultJson(ResetBoardAndWait(*c, SystemClock())); break;
        }
        deliver_(client, ResultLine(id, b.op, std::move(result)));
    });
    if (!queued) return "the module has too many requests waiting; try again";
    return {};
}

std::string BoardOperations::Begin(std::uint64_t client, const std::string& who, const Request& r, ModuleOwner& owner) {
    auto update = std::make_shared<Update>();
    update->images = r.board.images;
    for (std::size_t i = 0; i < update->images.size(); ++i) {
        const ImageAnnounce& a = update->images[i];
        // The image is kept where only lumetrad reaches it, at its full length from the start,
        // with its header and trailer: the session checks them as it checks a file.
        const int fd = memfd_create("lumetrad-image", MFD_CLOEXEC);
        if (fd < 0) return std::string("cannot keep the image: ") + std::strerror(errno);
        update->fds[i] = fd;
        update->paths[i] = "/proc/self/fd/" + std::to_string(fd);
        const auto length = static_cast<off_t>(a.length);
        if (ftruncate(fd, length) != 0 ||
            pwrite(fd, a.header.data(), a.header.size(), 0) != static_cast<ssize_t>(a.header.size()) ||
            pwrite(fd, a.trailer.data(), a.trailer.size(), length - static_cast<off_t>(a.trailer.size())) !=
                static_cast<ssize_t>(a.trailer.size()))
            return std::string("cannot keep the image: ") + std::strerror(errno);
    }
    // A new update replaces one the client had begun; an upload of that one ends.
    Forget(client);
    updates_[client] = update;
    AuditChangeFor(who, "board " + std::to_string(owner.Name().board),
                   "image update begun: FPGA image " + AuditQuoted(update->images[0].name) + " (" +
                       std::to_string(update->images[0].length) + " bytes), firmware image " +
                       AuditQuoted(update->images[1].name) + " (" + std::to_string(update->images[1].length) + " bytes)",
                   Outcome::Done(Transport::Board));
    deliver_(client, ResultLine(r.id, BoardOp::UpdateBegin, nlohmann::json::object()));
    return {};
}

std::string BoardOperations::Take(std::uint64_t client, const Request& r) {
    auto it = updates_.find(client);
    if (it == updates_.end()) return "no image update was begun";
    Update& u = *it->second;
    const BoardRequest& b = r.board;
    const auto i = static_cast<std::size_t>(b.image);
    std::uint64_t have = 0;
    {
        std::lock_guard lock(u.mutex);
        have = u.received[i];
    }
    // The bytes come in order, each once, and not past the announced length.
    if (b.offset != have) return "the image's bytes must come in order: byte " + std::to_string(have) + " is next";
    if (b.data.size() > u.images[i].length - have) return "the bytes go past the image's announced length";
    if (pwrite(u.fds[i], b.data.data(), b.data.size(), static_cast<off_t>(b.offset)) != static_cast<ssize_t>(b.data.size()))
        return std::string("cannot keep the image: ") + std::strerror(errno);
    {
        std::lock_guard lock(u.mutex);
        u.received[i] = have + b.data.size();
    }
    u.arrived.notify_all();
    deliver_(client, ResultLine(r.id, BoardOp::UpdateData, {{"received", have + b.data.size()}}));
    return {};
}

std::string BoardOperations::Tick(std::uint64_t client, const std::string& who, const Request& r, ModuleOwner& owner) {
    auto it = updates_.find(client);
    if (it == updates_.end()) return "no image update was begun";
    std::shared_ptr<Update> update = it->second;
    const BoardOp op = r.board.op;
    // A stop ends an upload under way at once, before the owner is free to answer.
    if (op == BoardOp::UpdateStop) {
        update->stop = true;
        update->Wake();
    }
    const std::int64_t id = r.id;
    const bool queued = owner.Submit([this, client, who, id, op, update](ModuleConnection* c, PollSnapshot&) {
        if (c == nullptr) return deliver_(client, ErrorLine(id, "the module could not be opened"));
        if (update->gone) return;  // nobody to answer, nothing begun for it
        const AuditOnBehalf onBehalf(who);
        Update& u = *update;
        if (!u.session) {
            u.session = std::make_unique<UpdateSession>(u.paths[0], u.paths[1]);
            u.session->SetStop([&u] { return u.Stopping(); });
        }
        UpdateTickResult t;
        if (op == BoardOp::UpdateTick) {
            const std::optional<uint32_t> due = ImageDueIn(u.session->Phase());
            u.sending = !due ? -1 : *due == HORIX_IMAGE_FPGA ? kFpgaImage : kFirmwareImage;
            u.asked = 0;
            t.outcome = u.session->Tick(*c);
            u.sending = -1;
        } else {
            t.outcome = UpdateSession::Outcome::Stopped;
        }
        t.view = u.session->Shown();
        t.problem = u.Named(u.session->Problem());
        t.reason = u.Named(u.session->Reason());
        t.sent = u.Named(u.session->Sent());
        t.cancelled = u.session->Cancelled();
        if (t.outcome == UpdateSession::Outcome::Finished) t.notTaken = u.session->ImagesNotTaken(*c);
        if (t.outcome != UpdateSession::Outcome::Running) {
            VersionTexts v;
            if (ReadVersionsChecked(*c, v)) t.versions = v;
        }
        deliver_(client, ResultLine(id, op, UpdateTickResultJson(t)));
    });
    if (!queued) return "the module has too many requests waiting; try again";
    return {};
}

}  // namespace lumetra::lumetrad
