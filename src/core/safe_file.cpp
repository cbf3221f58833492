// SPDX-License-Identifier: MIT
// Files replaced whole through an exclusive temporary file beside them, and files written as
// they go; what is not a regular file is never written through.
#include "safe_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra {
namespace {

// A temporary name keeps this much of the target's name, so that it stays within NAME_MAX.
constexpr std::size_t kBaseKept = 200;
constexpr int kNameAttempts = 100;

std::string Reason(int error) { return std::strerror(error != 0 ? error : EIO); }

std::string CannotWrite(const std::string& path, int error) { return "cannot write " + path + ": " + Reason(error); }

const char* KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string NotRegularReason(mode_t mode) {
    const std::string kind = KindOf(mode);
    return "it is " + (kind == "not a regular file" ? kind : kind + ", not a regular file") + "; nothing written";
}

std::string NotRegular(const std::string& path, mode_t mode) { return "cannot write " + path + ": " + NotRegularReason(mode); }

// Why `path` is refused ("" when it is not): the reason alone.
std::string RefusalReason(const std::string& path) {
    if (path.empty()) return "a file without a name cannot be written";
    struct stat st {};
    // Nothing there: a new file. Other troubles show, with their reason, when writing.
    if (::lstat(path.c_str(), &st) != 0) return "";
    return S_ISREG(st.st_mode) ? "" : NotRegularReason(st.st_mode);
}

FileWrite Failed(const std::string& what, const std::string& path, const std::string& reason) {
    FileWrite r;
    r.error = what + " " + path + ": " + reason;
    r.reason = reason;
    return r;
}

// The folder of `path` ("." for a bare name) and the name within it.
void SplitPath(const std::string& path, std::string& folder, std::string& base) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        base = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now; the close's errno when it fails, else 0.
    int Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

int WriteAll(int fd, std::string_view text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int ReadAll(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return 0;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Six letters for a temporary name: from the kernel's random bytes, or when those cannot be
// had, from the time, the process and a counter (the name is taken exclusively either way).
std::string RandomLetters() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        auto mix = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<unsigned long long>(::getpid()) << 20) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string letters;
    for (unsigned char b : bytes) letters += kLetters[b % (sizeof kLetters - 1)];
    return letters;
}

// Holds off the signals that end a program (Ctrl-C, SIGTERM, a hangup) for the short life of a
// temporary file, so that it is never left behind half written; they arrive when it is over.
class EndSignalsHeld {
public:
    EndSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~EndSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

private:
    sigset_t before_;
};

// Creates a new file with a name no one holds, in `folder`, exclusively and never through a
// link; its name goes to `temp`.
int CreateTemporary(const std::string& folder, const std::string& base, mode_t mode, std::string& temp, int& error) {
    const std::string stem = (folder == "/" ? "" : folder) + "/." + base.substr(0, kBaseKept) + ".tmp-";
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temp = stem + RandomLetters();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    error = errno;
    temp.clear();
    return -1;
}

// Flushes the folder's entries, so that the rename survives a crash. A file system that
// cannot flush a folder (EINVAL) has nothing to flush.
int SyncFolder(const std::string& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) return errno;
    if (::fsync(dir.Get()) != 0 && errno != EINVAL) return errno;
    return dir.Close();
}

// Reads the regular file at `path` into `content`; a missing file is empty.
FileWrite ReadExisting(const std::string& path, std::string& content) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        if (errno == ENOENT) return {};
        if (errno == ELOOP) return Failed("cannot write", path, NotRegularReason(S_IFLNK));
        return Failed("cannot read", path, Reason(errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return Failed("cannot read", path, Reason(errno));
    if (!S_ISREG(st.st_mode)) return Failed("cannot write", path, NotRegularReason(st.st_mode));
    if (const int e = ReadAll(fd.Get(), content); e != 0) return Failed("cannot read", path, Reason(e));
    return {};
}

}  // namespace

bool IsStandardOutputName(std::string_view path) { return path == "-"; }

std::string RefusalFor(const std::string& path) {
    const std::string reason = RefusalReason(path);
    if (reason.empty() || path.empty()) return reason;
    return "cannot write " + path + ": " + reason;
}

FileWrite ReplaceFile(const std::string& path, std::string_view text, NewFileMode mode) {
    if (const std::string why = RefusalReason(path); !why.empty()) return Failed("cannot write", path, why);
    // The path may end in '/': then it names a folder that does not exist (lstat above saw
    // nothing), and the base name is empty.
    std::string folder, base;
    SplitPath(path, folder, base);
    if (base.empty()) return Failed("cannot write", path, Reason(EISDIR));
    struct stat old {};
    const bool replacing = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string temp;
    int error = 0;
    const EndSignalsHeld held;
    Descriptor fd(CreateTemporary(folder, base, mode.mode, temp, error));
    if (fd.Get() < 0) return Failed("cannot write", path, Reason(error));
    const auto fail = [&](int e) {
        fd.Close();
        ::unlink(temp.c_str());
        return Failed("cannot write", path, Reason(e));
    };
    if (replacing || mode.exact) {
        const mode_t wanted = replacing ? (old.st_mode & 07777) : mode.mode;
        if (::fchmod(fd.Get(), wanted) != 0) return fail(errno);
    }
    if (const int e = WriteAll(fd.Get(), text); e != 0) return fail(e);
    if (::fsync(fd.Get()) != 0) return fail(errno);
    struct stat written {};
    if (::fstat(fd.Get(), &written) != 0) return fail(errno);
    if (const int e = fd.Close(); e != 0) return fail(e);
    // rename(2) replaces the name itself: whatever appeared there meanwhile is never written through.
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    FileWrite result;
    if (const int e = SyncFolder(folder); e != 0) {
        // The file is in place; only its survival of a crash is in doubt. Say so.
        result.reason = "written, but its folder " + folder + " could not be flushed to disk: " + Reason(e);
        result.error = path + ": " + result.reason;
    }
    result.written = {written.st_dev, written.st_ino, true};
    return result;
}

FileWrite AppendToFile(const std::string& path, std::string_view text, NewFileMode mode) {
    if (const std::string why = RefusalReason(path); !why.empty()) return Failed("cannot write", path, why);
    std::string content;
    if (FileWrite read = ReadExisting(path, content); !read.Ok()) return read;
    std::string folder, base;
    SplitPath(path, folder, base);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        // A log in a folder that is not ours to write (only the file is): no file can be made
        // beside it, so the lines are added in place, to the regular file that is there and
        // never through a link.
        Descriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (fd.Get() < 0) return Failed("cannot write", path, errno == ELOOP ? NotRegularReason(S_IFLNK) : Reason(errno));
        if (::fstat(fd.Get(), &st) != 0) return Failed("cannot write", path, Reason(errno));
        if (!S_ISREG(st.st_mode)) return Failed("cannot write", path, NotRegularReason(st.st_mode));
        if (const int e = WriteAll(fd.Get(), text); e != 0) return Failed("cannot write", path, Reason(e));
        if (::fsync(fd.Get()) != 0) return Failed("cannot write", path, Reason(errno));
        if (const int e = fd.Close(); e != 0) return Failed("cannot write", path, Reason(e));
        FileWrite done;
        done.written = {st.st_dev, st.st_ino, true};
        return done;
    }
    content.append(text);
    return ReplaceFile(path, content, mode);
}

StreamingFile::~StreamingFile() {
    if (fd_ >= 0) ::close(fd_);
}

StreamingFile::StreamingFile(StreamingFile&& other) noexcept { *this = std::move(other); }

StreamingFile& StreamingFile::operator=(StreamingFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        identity_ = other.identity_;
        created_ = other.created_;
        other.fd_ = -1;
        other.created_ = false;
    }
    return *this;
}

StreamingFile StreamingFile::CreateNew(const std::string& path, NewFileMode mode, std::string& error, bool* existed) {
    StreamingFile f;
    if (existed != nullptr) *existed = false;
    if (path.empty()) {
        error = RefusalReason(path);
        return f;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode.mode);
    if (fd < 0) {
        const int e = errno;
        struct stat st {};
        if (e == EEXIST && ::lstat(path.c_str(), &st) == 0) {
            if (existed != nullptr) *existed = true;
            error = S_ISREG(st.st_mode) ? "cannot write " + path + ": it exists already; nothing written"
                                        : NotRegular(path, st.st_mode);
        } else {
            error = CannotWrite(path, e);
        }
        return f;
    }
    f.fd_ = fd;
    f.path_ = path;
    f.created_ = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Without its identity the file cannot be told from another later: leave it be.
        error = CannotWrite(path, errno);
        return StreamingFile();
    }
    f.identity_ = {st.st_dev, st.st_ino, true};
    if (mode.exact && ::fchmod(fd, mode.mode) != 0) {
        error = CannotWrite(path, errno);
        f.Discard();
    }
    return f;
}

StreamingFile StreamingFile::OpenToAppend(const std::string& path, std::string& content, std::string& error) {
    StreamingFile f;
    if (std::string why = RefusalFor(path); !why.empty()) {
        error = std::move(why);
        return f;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno == ELOOP ? NotRegular(path, S_IFLNK) : CannotWrite(path, errno);
        return f;
    }
    f.fd_ = fd;
    f.path_ = path;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = CannotWrite(path, errno);
        return StreamingFile();
    }
    if (!S_ISREG(st.st_mode)) {
        error = NotRegular(path, st.st_mode);
        return StreamingFile();
    }
    f.identity_ = {st.st_dev, st.st_ino, true};
    // Reading a regular file does not block; clear O_NONBLOCK all the same for the writes.
    ::fcntl(fd, F_SETFL, O_APPEND);
    content.clear();
    if (const int e = ReadAll(fd, content); e != 0) {
        error = "cannot read " + path + ": " + Reason(e);
        return StreamingFile();
    }
    return f;
}

bool StreamingFile::Write(std::string_view text, std::string& error) {
    if (fd_ < 0) {
        error = CannotWrite(path_, EBADF);
        return false;
    }
    if (const int e = WriteAll(fd_, text); e != 0) {
        error = CannotWrite(path_, e);
        return false;
    }
    return true;
}

bool StreamingFile::Close(std::string& error) {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    created_ = false;
    int e = ::fsync(fd) != 0 ? errno : 0;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e != 0) {
        error = CannotWrite(path_, e);
        return false;
    }
    return true;
}

void StreamingFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (created_) RemoveIfStillOurs(path_, identity_);
    created_ = false;
}

bool RemoveIfStillOurs(const std::string& path, const FileIdentity& identity) {
    if (!identity.known) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_dev != identity.device || st.st_ino != identity.inode) return false;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace lumetra
