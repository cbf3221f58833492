// Serving the module's serial protocol on a pseudo-terminal: replies, tod reports, faults.
#include "serial_face.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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

}  // namespace

SerialFace::SerialFace(Sim& sim) : sim_(sim) {}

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

    linkPath_ = sim_.opt.dir + "/ttyHORIX0";
    struct stat st {};
    if (lstat(linkPath_.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *why = linkPath_ + " exists and is not a link; not touching it";
            return false;
        }
        // The control socket was checked first, so a link still here is left from an
        // emulator that did not stop cleanly.
        unlink(linkPath_.c_str());
    }
    if (symlink(ptsPath_.c_str(), linkPath_.c_str()) != 0) {
        *why = "cannot create " + linkPath_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void SerialFace::Start() { thread_ = std::thread([this] { Loop(); }); }

void SerialFace::Join() {
    if (thread_.joinable()) thread_.join();
    if (!linkPath_.empty()) unlink(linkPath_.c_str());
}

void SerialFace::Loop() {
    Board& board = sim_.SerialBoard();
    int64_t nextTodSecond = 0;
    for (;;) {
        int64_t now = SteadyMs();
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
            if (!tod.empty()) Emit(tod);
        }
        while (!out_.empty() && out_.front().dueMs <= now) {
            Emit(out_.front().body);
            out_.pop_front();
        }
        int64_t wait = (nextTodSecond * 1000000 - utc) / 1000 + 1;
        if (!out_.empty()) wait = std::min<int64_t>(wait, out_.front().dueMs - now);
        if (wait < 0) wait = 0;
        pollfd p[2] = {{master_, POLLIN, 0}, {sim_.stopFd, POLLIN, 0}};
        int rc = poll(p, 2, static_cast<int>(std::min<int64_t>(wait, 1000)));
        if (rc < 0 && errno != EINTR) break;
        if (p[1].revents & POLLIN) break;
        if (p[0].revents & POLLIN) TakeInput();
    }
}

void SerialFace::TakeInput() {
    char buf[512];
    ssize_t got = read(master_, buf, sizeof buf);
    if (got <= 0) return;
    rx_.append(buf, static_cast<size_t>(got));
    Board& board = sim_.SerialBoard();
    for (size_t lf; (lf = rx_.find('\n')) != std::string::npos;) {
        std::string line = rx_.substr(0, lf);
        rx_.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string_view body;
        if (!lumetra::CheckFramedLine(line, &body)) {
            SIM_TRACE("serial: line with a bad checksum ignored");
            continue;
        }
        SIM_TRACE("serial: < %s", MaskSecrets(body).c_str());
        std::vector<std::string> replies;
        int64_t now = SteadyMs();
        {
            std::lock_guard<std::mutex> lock(board.mu);
            replies = HandleCommand(body, board.modules[0], board, now);
        }
        board.changed.notify_all();
        for (auto& r : replies) out_.push_back({now + sim_.faults.lateMs.load(), std::move(r)});
    }
    if (rx_.size() > kMaxLine) rx_.clear();
}

void SerialFace::Emit(const std::string& body) {
    Faults& f = sim_.faults;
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
    } else {
        SIM_TRACE("serial: > %s", body.c_str());
    }
    WritePaced(framed);
}

void SerialFace::WritePaced(const std::string& bytes) {
    int queued = 0;
    if (ioctl(slave_, FIONREAD, &queued) == 0 && queued > kStaleInputLimit) tcflush(slave_, TCIFLUSH);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(master_, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // nobody reads and the line is full: the rest is lost
        done += static_cast<size_t>(put);
    }
    if (sim_.opt.pacing) {
        // 8N1: ten bit times per byte at 115200 baud.
        std::this_thread::sleep_for(std::chrono::microseconds(bytes.size() * 10 * 1000000 / 115200));
    }
}

}  // namespace horixsim
