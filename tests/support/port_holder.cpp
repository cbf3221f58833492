// SPDX-License-Identifier: MIT
// The port-holding child of the serial tests.
#include "port_holder.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "serial_link.h"

namespace lumetra::test {

// Forks a child that opens the port and then sleeps until SIGKILL, so no cleanup code of its own
// runs at the end. The child reports over a pipe with one byte, and Start returns once it has that
// byte or the pipe closes.
PortHolder::~PortHolder() { Kill(); }

bool PortHolder::Start(const std::string& path, bool exclusive) {
    Kill();
    int ready[2];
    if (::pipe(ready) != 0) return false;
    child_ = ::fork();
    if (child_ < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    if (child_ == 0) {
        ::close(ready[0]);
        SerialLink held;
        bool ok = held.Open(path);
        if (ok && exclusive) ok = ::ioctl(held.Fd(), TIOCEXCL) == 0;
        const char said = ok ? 'y' : 'n';
        if (::write(ready[1], &said, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    const bool told = ::read(ready[0], &said, 1) == 1;
    ::close(ready[0]);
    // After an 'n' the child still waits in pause and child_ stays set, so Kill has work to do
    // even when Start returned false.
    return told && said == 'y';
}

bool PortHolder::Kill() {
    if (child_ <= 0) return false;
    const pid_t child = child_;
    child_ = -1;
    if (::kill(child, SIGKILL) != 0) return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace lumetra::test
