// SPDX-License-Identifier: MIT
// Serving the module's serial protocol on a pseudo-terminal: replies, tod reports, faults.
#include "serial_face.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "line_framing.h"
#include "serial_commands.h"
#include "sim_log.h"

namespace horixsim {

namespace {

// Received bytes that nobody reads are thrown away past this, as on a real line.
constexpr int kStaleInputLimit = 3072;
// A line without an end is not a command; drop it when it grows past this.
constexpr size_t kMaxLine = 512;
// Requests still crossing the line at most; a host that writes more loses the excess.
constexpr size_t kMaxWaitingRequests = 64;

// What a line that changes bits on the way delivers: in every value of a reply, the first digit
// moves by six (100 becomes 700, 192.168.001.010 becomes 792.168.001.010) and a flag turns
// over (Y and N). The checksum after the last ";" is left as it was. Changes whose differences
// would cancel out in the exclusive-or (two flags turned over) would pass the checksum
// unseen; the last change is then left out, so that a reader that checks always notices.
std::string CorruptValues(std::string framed) {
    const size_t rep = framed.find(",REP,");
    const size_t semi = framed.rfind(';');
    if (rep == std::string::npos || semi == std::string::npos || semi < rep) return framed;
    unsigned char difference = 0;
    size_t last = std::string::npos;  // the last byte changed
    char lastWas = 0;
    size_t start = rep + 5;
    while (start <= semi) {
        size_t end = framed.find(',', start);
        if (end == std::string::npos || end > semi) end = semi;
        size_t at = std::string::npos;
        char to = 0;
        if (end == start + 1 && (framed[start] == 'Y' || framed[start] == 'N')) {
            at = start;
            to = framed[start] == 'Y' ? 'N' : 'Y';
        } else {
            for (size_t i = start; i < end && at == std::string::npos; ++i) {
                const char c = framed[i];
                if (c >= '0' && c <= '9') {
                    at = i;
                    to = static_cast<char>('0' + (c - '0' + 6) % 10);
                }
            }
        }
        if (at != std::string::npos) {
            difference ^= static_cast<unsigned char>(framed[at] ^ to);
            last = at;
            lastWas = framed[at];
            framed[at] = to;
        }
        start = end + 1;
    }
    if (difference == 0 && last != std::string::npos) framed[last] = lastWas;
    return framed;
}

}  // namespace

SerialFace::SerialFace(Sim& sim) : sim_(sim), pace_(sim.opt.pacing ? kByteNs115200 : 0) {}

namespace {

int64_t SteadyNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// True for a link that an emulator made: it points at a pseudo-terminal.
bool IsPtyLink(const std::string& path, std::string* target) {
    char buf[256];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    target->assign(buf, static_cast<size_t>(n));
    return target->rfind("/dev/pts/", 0) == 0;
}

}  // namespace

SerialFace::~SerialFace() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

bool SerialFace::Open(std::string* why) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        *why = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        *why = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    ptsPath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        *why = "cannot open " + ptsPath_ + ": " + std::strerror(errno);
        return false;
    }
    // Raw from the start: no echo of what the module sends, no line editing.
    termios tio{};
    tcgetattr(slave_, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(slave_, TCSANOW, &tio);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    // Nothing is recorded before the path is known to be free or ours: Join() removes only
    // what this emulator published.
    const std::string path = sim_.opt.dir + "/ttyHORIX0";
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        std::string target;
        if (!S_ISLNK(st.st_mode)) {
            *why = path + " exists and is not a link; not touching it";
            return false;
        }
        if (!IsPtyLink(path, &target)) {
            *why = path + " is a link that no emulator made; not touching it";
            return false;
        }
        // The control socket was checked first, so a pseudo-terminal link still here is left
        // from an emulator that did not stop cleanly.
        unlink(path.c_str());
    }
    if (symlink(ptsPath_.c_str(), path.c_str()) != 0) {
        *why = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    linkPath_ = path;
    published_ = true;
    return true;
}

void SerialFace::Start() { thread_ = std::thread([this] { Loop(); }); }

void SerialFace::Join() {
    if (thread_.joinable()) thread_.join();
    std::string target;
    if (published_ && IsPtyLink(linkPath_, &target) && target == ptsPath_) unlink(linkPath_.c_str());
    published_ = false;
}

void SerialFace::Loop() {
    Board& board = sim_.SerialBoard();
    int64_t nextTodSecond = 0;
    for (;;) {
        int64_t nowNs = SteadyNs();
        int64_t now = nowNs / 1000000;
        int64_t utc;
        {
            std::lock_guard<std::mutex> lock(board.mu);
            utc = board.UtcMicros();
        }
        // A time set may move the board clock back: the reports follow it from there.
        if (nextTodSecond == 0 || utc / 1000000 + 2 < nextTodSecond) nextTodSecond = utc / 1000000 + 1;
        if (utc / 1000000 >= nextTodSecond) {
            nextTodSecond = utc / 1000000 + 1;
            std::string tod;
            {
                std::lock_guard<std::mutex> lock(board.mu);
                ModuleState& m = board.modules[0];
                if (m.settings.tod.enable) tod = TodReport(m, board, now);
            }
            if (!tod.empty()) Emit(tod, nowNs);
        }
        while (!in_.empty() && in_.front().dueNs <= nowNs) {
            Handle(in_.front().body, in_.front().dueNs);
            in_.pop_front();
        }
        while (!out_.empty() && out_.front().dueNs <= nowNs) {
            Emit(out_.front().body, out_.front().dueNs);
            out_.pop_front();
        }
        Flush(nowNs);
        ReleaseStaleExclusive();
        int64_t wakeNs = nowNs + ((nextTodSecond * 1000000 - utc) * 1000 + 1000000);
        if (!in_.empty()) wakeNs = std::min(wakeNs, in_.front().dueNs);
        if (!out_.empty()) wakeNs = std::min(wakeNs, out_.front().dueNs);
        wakeNs = std::min(wakeNs, pace_.NextNs());
        int64_t waitNs = std::clamp<int64_t>(wakeNs - nowNs, 0, 1000000000);
        timespec ts{static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
        pollfd p[2] = {{master_, POLLIN, 0}, {sim_.stopFd, POLLIN, 0}};
        int rc = ppoll(p, 2, &ts, nullptr);
        if (rc < 0 && errno != EINTR) break;
        if (p[1].revents & POLLIN) break;
        if (p[0].revents & POLLIN) TakeInput();
    }
}

void SerialFace::ReleaseStaleExclusive() {
    // A client may have put the line in exclusive mode. On a real line the mode ends with the
    // last close; here the module's own side keeps the terminal open, so a client that died
    // (killed, even) would leave it set and every later open but root's would fail as busy.
    // Once no client holds the line's lock any more, the mode is cleared.
    int exclusive = 0;
    if (ioctl(slave_, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) return;
    if (flock(slave_, LOCK_EX | LOCK_NB) != 0) return;  // still held: its holder's to keep
    ioctl(slave_, TIOCNXCL);
    flock(slave_, LOCK_UN);
    SIM_TRACE("serial: exclusive mode left by a client that is gone, cleared");
}

void SerialFace::TakeInput() {
    char buf[512];
    ssize_t got = read(master_, buf, sizeof buf);
    if (got <= 0) return;
    // The request's bytes cross the line one after the other: a line is complete, and may be
    // answered, only once its last byte has crossed.
    const size_t before = rx_.size();
    const int64_t startNs = pace_.Receive(SteadyNs(), static_cast<size_t>(got));
    rx_.append(buf, static_cast<size_t>(got));
    size_t consumed = 0;  // bytes of this read taken by earlier lines
    for (size_t lf; (lf = rx_.find('\n')) != std::string::npos;) {
        const size_t endIndex = consumed + lf;  // index of the line end in rx_ as it was
        consumed += lf + 1;
        const int64_t arrivedNs =
            endIndex >= before ? pace_.ReceivedAt(startNs, endIndex - before) : startNs;
        std::string line = rx_.substr(0, lf);
        rx_.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string_view body;
        if (!lumetra::CheckFramedLine(line, &body)) {
            SIM_TRACE("serial: line with a bad checksum ignored");
            continue;
        }
        if (in_.size() >= kMaxWaitingRequests) {
            // The host writes far faster than the line carries: the module's input overruns.
            SIM_TRACE("serial: input overrun, line dropped");
            continue;
        }
        in_.push_back({arrivedNs, std::string(body)});
    }
    if (rx_.size() > kMaxLine) rx_.clear();
}

void SerialFace::Handle(const std::string& body, int64_t arrivedNs) {
    SIM_TRACE("serial: < %s", MaskSecrets(body).c_str());
    Board& board = sim_.SerialBoard();
    std::vector<std::string> replies;
    {
        std::lock_guard<std::mutex> lock(board.mu);
        replies = HandleCommand(body, board.modules[0], board, SteadyMs());
    }
    board.changed.notify_all();
    const int64_t dueNs = arrivedNs + int64_t{sim_.serialFaults.lateMs.load()} * 1000000;
    for (auto& r : replies) out_.push_back({dueNs, std::move(r)});
}

void SerialFace::Emit(const std::string& body, int64_t nowNs) {
    Faults& f = sim_.serialFaults;
    if (f.silent.load()) return;
    if (f.Roll(f.dropPercent.load())) {
        SIM_TRACE("serial: dropped %s", body.c_str());
        return;
    }
    std::string framed = lumetra::FrameLine(body);
    if (f.Roll(f.garblePercent.load())) {
        // Damage the reply word and the checksum: the line is noise to any reader.
        framed[0] = '#';
        size_t semi = framed.rfind(';');
        if (semi != std::string::npos && semi + 1 < framed.size()) framed[semi + 1] = framed[semi + 1] == '0' ? '1' : '0';
        SIM_TRACE("serial: garbled %s", body.c_str());
    } else if (body.find(",REP,") != std::string::npos && f.Roll(f.corruptPercent.load())) {
        // Digits of the values change on the way; the checksum still is the one of the line
        // the module meant to send.
        framed = CorruptValues(std::move(framed));
        SIM_TRACE("serial: corrupted %s", body.c_str());
    } else {
        SIM_TRACE("serial: > %s", body.c_str());
    }
    pace_.Queue(std::move(framed), nowNs);
}

void SerialFace::Flush(int64_t nowNs) {
    for (std::string_view due; !(due = pace_.Due(nowNs)).empty();) {
        int queued = 0;
        if (ioctl(slave_, FIONREAD, &queued) == 0 && queued > kStaleInputLimit) tcflush(slave_, TCIFLUSH);
        ssize_t put = write(master_, due.data(), due.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            pace_.DropFront();  // nobody reads and the line is full: the rest is lost
            continue;
        }
        pace_.Sent(static_cast<size_t>(put));
    }
}

}  // namespace horixsim
