// SPDX-License-Identifier: MIT
// Atomic file replacement.
#include "textfile_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra::exporter {

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temp = dir + "." + base + ".tmp-" + std::to_string(::getpid());
    auto fail = [&](const std::string& what, int fd) {
        *error = what + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *error = temp + ": " + std::strerror(errno);
        return false;
    }
    if (::fchmod(fd, 0644) != 0) return fail(temp, fd);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(temp, fd);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(temp, fd);
    if (::close(fd) != 0) return fail(temp, -1);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(path, -1);
    return true;
}

}  // namespace lumetra::exporter
