// SPDX-License-Identifier: MIT
// horix-sim: plays Horix timing boards and their PTP modules on sockets and a pseudo-terminal.
#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board_dispatch.h"
#include "control_server.h"
#include "endpoint_server.h"
#include "lumetra_version.h"
#include "serial_face.h"
#include "sim.h"
#include "sim_log.h"

using namespace horixsim;

namespace {

// Turns the command line into a running emulator or, when the first word is ctl, hands the
// remaining words to the control client. Otherwise main parses the options into a Sim that the
// servers share, tries the fault switches, prepares the device dir and builds the boards.
// Everything is opened before anything is started, so a failed Open ends the run before any
// address is printed. The main thread then waits for SIGINT or SIGTERM, signals the stop through
// the stopFd event descriptor and joins the rest. The exit status is 2 for bad arguments, 1 for a
// failed setup and 0 after a normal stop.
const char kUsage[] =
    "usage: horix-sim [options]\n"
    "       horix-sim ctl [--dir DIR] <command> [args...]   (ctl help lists the commands)\n"
    "options:\n"
    "  --dir DIR          device dir (default $HORIX_DEVICE_DIR, else /run/horix)\n"
    "  --boards N         boards to serve, 0..64 (default 1)\n"
    "  --instances M      PTP modules per board, 1..16 (default 1)\n"
    "  --serial           also play the module on a pseudo-terminal, <dir>/ttyHORIX0\n"
    "  --no-pacing        send serial lines at once instead of at 115200 baud\n"
    "  --phase-ms MS      length of one image update phase and port-walk step (default 600)\n"
    "  --socket-mode MODE board socket mode, octal (default 0600)\n"
    "  --group NAME       group of the board sockets (a deployment: horix, with mode 0660)\n"
    "  --frame-idle-ms MS a board client silent this long in the middle of a frame is\n"
    "                     disconnected (default 10000)\n"
    "  --fault NAME=VALUE fault switch at start (repeatable; see the README)\n"
    "  --seed N           seed of the fault shares\n"
    "  --mac-password-file FILE\n"
    "                     password a MAC change must carry: the file's first line (else\n"
    "                     $HORIX_SIM_MAC_PASSWORD; without either any password is taken)\n"
    "  -v                 log every request\n"
    "  --version          print the version and exit\n";

// A variable that is set but empty counts as not set.
std::string DefaultDir() {
    const char* env = std::getenv("HORIX_DEVICE_DIR");
    return env && *env ? env : "/run/horix";
}

// A group by name, or by number; false when there is no such group.
bool LookUpGroup(const char* name, gid_t* gid) {
    std::vector<char> buf(16384);
    group entry {};
    group* found = nullptr;
    if (getgrnam_r(name, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
        *gid = found->gr_gid;
        return true;
    }
    // The name lookup goes first, so a group whose name is all digits wins over the group with
    // that number.
    char* end = nullptr;
    errno = 0;
    unsigned long n = std::strtoul(name, &end, 10);
    // The highest gid_t value is refused along with all above it, because chown reads it as "leave
    // the group alone".
    if (*name == '\0' || *end != '\0' || errno != 0 || n >= static_cast<unsigned long>(static_cast<gid_t>(-1)))
        return false;
    *gid = static_cast<gid_t>(n);
    return true;
}

// Takes the whole string or nothing: trailing characters, an empty string (end == s) and values
// outside min..max, both inclusive, all fail and leave *out untouched. errno must be cleared
// first, since strtol reports overflow only there and returns a clamped value. Base 0 accepts 0x
// and leading-zero octal forms.
bool ParseInt(const char* s, long min, long max, int base, long* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, base);
    if (errno || *end != '\0' || end == s || v < min || v > max) return false;
    *out = v;
    return true;
}

// The MAC password from the first line of `path`, without its line end; false with a message
// when the file cannot be read or holds no password (an empty one would let any password in).
bool ReadMacPassword(const char* path, std::string* password) {
    errno = 0;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "horix-sim: cannot read the MAC password file %s: %s\n", path,
                     std::strerror(errno ? errno : EIO));
        return false;
    }
    std::string line;
    std::getline(in, line);
    // getline strips only the newline, so a file with CRLF line ends would otherwise leave a
    // carriage return in the password and no client's password would match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        std::fprintf(stderr, "horix-sim: the MAC password file %s holds no password on its first line\n", path);
        return false;
    }
    *password = line;
    return true;
}

// Fills opt from argv; false with a message printed for bad usage.
bool ParseOptions(int argc, char** argv, Options* opt) {
    opt->dir = DefaultDir();
    // Read before the arguments, so that --mac-password-file replaces the value from the
    // environment.
    if (const char* pw = std::getenv("HORIX_SIM_MAC_PASSWORD")) opt->macPassword = pw;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the value of the current option. It moves the loop's own i,
        // so the value is not parsed as an option afterwards, even if it starts with a dash.
        auto value = [&](const char** out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "horix-sim: %s needs a value\n", a.c_str());
                return false;
            }
            *out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        long n = 0;
        if (a == "-v" || a == "--verbose") opt->verbose = true;
        else if (a == "--serial") opt->serial = true;
        else if (a == "--no-pacing") opt->pacing = false;
        else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("horix-sim %s\n", LUMETRA_VERSION);
            std::exit(0);
        } else if (a == "--dir") {
            if (!value(&v)) return false;
            opt->dir = v;
        } else if (a == "--group") {
            if (!value(&v)) return false;
            if (!LookUpGroup(v, &opt->socketGroup)) {
                std::fprintf(stderr, "horix-sim: no such group: %s\n", v);
                return false;
            }
        } else if (a == "--boards" || a == "--instances" || a == "--phase-ms" || a == "--seed" ||
                   a == "--socket-mode" || a == "--frame-idle-ms") {
            if (!value(&v)) return false;
            // One chain picks range and base for the option at hand; the last branch is
            // --socket-mode, read as octal, so 660 becomes 0660. A phase of 0 ms is allowed and
            // puts a port in SLAVE at once. A new numeric option needs an entry in the condition
            // above, here and in the assignments below, or it falls through to the socket mode.
            bool ok = a == "--boards"          ? ParseInt(v, 0, 64, 10, &n)
                      : a == "--instances"     ? ParseInt(v, 1, 16, 10, &n)
                      : a == "--phase-ms"      ? ParseInt(v, 0, 60000, 10, &n)
                      : a == "--seed"          ? ParseInt(v, 0, 0x7FFFFFFF, 0, &n)
                      : a == "--frame-idle-ms" ? ParseInt(v, 1, 3600000, 10, &n)
                                               : ParseInt(v, 0, 0777, 8, &n);
            if (!ok) {
                std::fprintf(stderr, "horix-sim: bad value for %s: %s\n", a.c_str(), v);
                return false;
            }
            // The ranges checked above fit the target types, so these casts lose nothing.
            if (a == "--boards") opt->boards = static_cast<int>(n);
            else if (a == "--instances") opt->instances = static_cast<int>(n);
            else if (a == "--phase-ms") opt->phaseMs = static_cast<int>(n);
            else if (a == "--seed") opt->seed = static_cast<uint32_t>(n);
            else if (a == "--frame-idle-ms") opt->frameIdleMs = static_cast<int>(n);
            else opt->socketMode = static_cast<mode_t>(n);
        } else if (a == "--fault") {
            if (!value(&v)) return false;
            opt->faults.push_back(v);
        } else if (a == "--mac-password-file") {
            if (!value(&v) || !ReadMacPassword(v, &opt->macPassword)) return false;
        } else if (a == "--mac-password") {
            // A password on the command line is visible to every user (ps, /proc).
            std::fprintf(stderr,
                         "horix-sim: --mac-password is not taken (the command line is visible to every user): "
                         "use --mac-password-file FILE or $HORIX_SIM_MAC_PASSWORD\n");
            return false;
        } else {
            std::fprintf(stderr, "horix-sim: unknown option %s\n%s", a.c_str(), kUsage);
            return false;
        }
    }
    // Checked after the loop because --serial may come after --boards 0.
    if (opt->boards == 0 && !opt->serial) {
        std::fprintf(stderr, "horix-sim: nothing to serve: --boards 0 needs --serial\n");
        return false;
    }
    return true;
}

// Joins the words after ctl into one command line with single spaces, taking --dir and its value
// out wherever they stand: "ctl --dir /tmp/h help" sends "help" to /tmp/h. A --dir with nothing
// after it stays in the command.
int RunCtl(int argc, char** argv) {
    std::string dir = DefaultDir();
    std::string line;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            dir = argv[++i];
            continue;
        }
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    if (line.empty()) line = "help";
    return RunCtlClient(dir, line);
}

// Creates only the last path component, so the parent must exist. An existing directory keeps its
// mode and owner.
bool PrepareDir(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        if (mkdir(dir.c_str(), 0755) != 0) {
            std::fprintf(stderr, "horix-sim: cannot create device dir %s: %s\n", dir.c_str(), std::strerror(errno));
            return false;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "horix-sim: device dir %s is not a directory\n", dir.c_str());
        return false;
    }
    // Creating entries in a directory takes both write and search permission, so the two are
    // tested together. Failing here gives a clearer message than a failed bind later.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        std::fprintf(stderr, "horix-sim: device dir %s is not writable: %s\n", dir.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "ctl") == 0) return RunCtl(argc, argv);

    // Declared before the servers, which are built from a reference to it: locals are destroyed in
    // reverse order, so Sim outlives them.
    Sim sim;
    if (!ParseOptions(argc, argv, &sim.opt)) return 2;
    gVerbose = sim.opt.verbose;
    // A trial run on a throwaway set, so that a mistyped switch ends the program before the device
    // dir is touched or a socket opened. The real sets are filled further down, once the boards
    // exist.
    for (const std::string& f : sim.opt.faults) {
        Faults scratch;
        std::string why;
        if (!scratch.Apply(f, &why)) {
            std::fprintf(stderr, "horix-sim: %s\n", why.c_str());
            return 2;
        }
    }
    std::string missing;
    if (!AllShapesHandled(&missing)) Log("messages without a handler: %s", missing.c_str());
    if (!PrepareDir(sim.opt.dir)) return 1;

    // Every thread inherits this mask; the main thread alone takes the stop signals.
    sigset_t stopSignals;
    // The mask has to be in place before the first thread is created, as threads inherit it at
    // creation. A thread with these signals unblocked could take SIGTERM with its default action
    // and end the process without the joins below.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a peer that has gone then fails with EPIPE instead of killing the process.
    signal(SIGPIPE, SIG_IGN);
    sim.stopFd = eventfd(0, EFD_CLOEXEC);

    // With --boards 0 one board is still built, though no endpoint is opened for it, so the serial
    // face has a module to play.
    for (int b = 0; b < std::max(sim.opt.boards, 1); ++b) {
        sim.boards.push_back(std::make_unique<Board>(b, sim.opt.instances, sim.opt.phaseMs));
        for (auto& m : sim.boards.back()->modules) m.macPassword = sim.opt.macPassword;
    }
    // Switches given at start: a serial one for the serial module, a board one for every board.
    // Each set draws its shares from a stream of its own, so that boards do not share luck.
    sim.serialFaults.Seed(sim.opt.seed);
    // With seed 5 the serial set gets 5, board 0 gets 6 and board 1 gets 7.
    for (auto& b : sim.boards) b->faults.Seed(sim.opt.seed + 1 + static_cast<uint32_t>(b->index));
    for (const std::string& f : sim.opt.faults) {
        FaultFace face = FaultFace::Board;
        std::string why;
        // The same text already passed the trial above, so the results are not looked at again
        // here.
        Faults::FaceOf(f, &face, &why);
        if (face == FaultFace::Serial) sim.serialFaults.Apply(f, &why);
        else
            for (auto& b : sim.boards) b->faults.Apply(f, &why);
    }

    // The control socket first: it is also what tells a second emulator that the dir is busy.
    ControlServer control(sim);
    std::vector<std::unique_ptr<EndpointServer>> endpoints;
    std::unique_ptr<SerialFace> serial;
    std::string why;
    // From here ok stops the chain at the first failure, and why keeps the message of the step
    // that failed.
    bool ok = control.Open(&why);
    for (int b = 0; ok && b < sim.opt.boards; ++b) {
        endpoints.push_back(std::make_unique<EndpointServer>(sim, *sim.boards[b],
                                                             sim.opt.dir + "/horixpci" + std::to_string(b)));
        ok = endpoints.back()->Open(&why);
    }
    if (ok && sim.opt.serial) {
        serial = std::make_unique<SerialFace>(sim);
        ok = serial->Open(&why);
    }
    if (!ok) {
        std::fprintf(stderr, "horix-sim: %s\n", why.c_str());
        // An eventfd takes writes of eight bytes, hence the uint64_t. The endpoint that failed to
        // open is already in the vector, so it is joined like the others.
        uint64_t one = 1;
        (void)!write(sim.stopFd, &one, sizeof one);
        for (auto& e : endpoints) e->Join();
        if (serial) serial->Join();
        control.Join();
        return 1;
    }

    for (size_t b = 0; b < endpoints.size(); ++b) {
        std::printf("board %zu: %s (%d PTP instance%s)\n", b, endpoints[b]->Path().c_str(), sim.opt.instances,
                    sim.opt.instances == 1 ? "" : "s");
        endpoints[b]->Start();
    }
    if (serial) {
        std::printf("serial: %s -> %s\n", serial->LinkPath().c_str(), serial->PtsPath().c_str());
        serial->Start();
    }
    std::printf("control: %s\n", control.Path().c_str());
    // When stdout is a pipe or a file it is fully buffered, and the lines above would stay unseen
    // while sigwait blocks.
    std::fflush(stdout);
    control.Start();

    int sig = 0;
    // A stop signal that came during start-up is still pending because of the mask, and is taken
    // here at once.
    sigwait(&stopSignals, &sig);
    SIM_TRACE("stopping on signal %d", sig);
    uint64_t one = 1;
    (void)!write(sim.stopFd, &one, sizeof one);
    for (auto& e : endpoints) e->Join();
    if (serial) serial->Join();
    control.Join();
    // Closed only after the joins, so that no joined thread is left holding a descriptor number
    // that may be reused.
    close(sim.stopFd);
    return 0;
}
