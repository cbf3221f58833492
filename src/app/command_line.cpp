// SPDX-License-Identifier: MIT
// Command line: "--board N [--instance I]" or "--serial PORT", plus unattended screenshots.
#include "command_line.h"

#include <QStringList>
#include <cstring>

#include "lumetra_version.h"
#include "module_channel.h"

namespace lumetra::ui {

namespace {

// A whole decimal integer, nothing else around it.
bool ParseIndex(const QString& text, int& out) {
    // `out` is written only on success, so a caller's default survives a refusal. "12" gives 12.
    // "1x", an empty text or a number too large for int leave `ok` false, while "-1" parses but is
    // turned away by the sign test.
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < 0) return false;
    out = v;
    return true;
}

// The value after option `name` at position i, moving i past it; null when missing.
const QString* ValueOf(const QStringList& args, qsizetype& i) {
    // The next argument is taken as the value whatever it looks like: "--board --serial" hands
    // "--serial" to ParseIndex, which refuses it. The pointer refers into `args` and is good only
    // while that list is unchanged.
    if (i + 1 >= args.size()) return nullptr;
    // Stops on the value itself; the caller's loop increment then moves on to the next option.
    return &args[++i];
}

}  // namespace

// Must be asked before ParseCommandLine, which has no branch for --version and would report it as
// an unknown argument. The position among the arguments does not matter.
bool AsksForVersion(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return true;
    return false;
}

std::string VersionLine() { return std::string("lumetra ") + LUMETRA_VERSION + "\n"; }

std::string Usage() {
    return "usage: lumetra [--board N [--instance I] | --serial PORT [--accept-bad-checksum]] [--direct]\n"
           "               [--screenshot FILE]\n"
           "       lumetra --version | --help\n"
           "  with no connection option the connection choice dialog asks for one\n"
           "  --board N         timing board N (/run/horix/horixpciN), PTP instance I (default 0)\n"
           "  --serial PORT     the PTP module's serial line (/dev/ttyUSB0, ttyUSB0, ...)\n"
           "  --accept-bad-checksum\n"
           "                    take serial replies whose checksum is wrong (a module known\n"
           "                    to send wrong ones; values are still checked)\n"
           "  --direct          open the module itself, not through lumetrad (used when\n"
           "                    LUMETRA_SOCKET names its socket or the default one serves\n"
           "                    the module)\n"
           "  --screenshot FILE save the main window as PNG after its first refresh, print\n"
           "                    the file name and quit\n"
           "  --exit-when-shown quit as soon as the main window is on screen\n";
}

// Stops at the first bad argument, but --help does not end the loop, so `help` and `error` can
// both be set. A repeated option overwrites its earlier value.
CommandLine ParseCommandLine(const QStringList& args) {
    CommandLine cl;
    // Record which options were seen, since the values cannot tell: board 0 is a valid request.
    // Judging combinations after the loop makes "--instance 1 --board 0" as good as the reverse
    // order.
    bool board = false, instance = false, serial = false;
    ConnectionChoice choice;
    for (qsizetype i = 1; i < args.size() && cl.error.empty(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl.help = true;
        } else if (a == QLatin1String("--board") || a == QLatin1String("--instance")) {
            const QString* v = ValueOf(args, i);
            int n = 0;
            if (!v || !ParseIndex(*v, n)) {
                cl.error = a.toStdString() + " needs a number from 0 up";
                break;
            }
            if (a == QLatin1String("--board")) {
                board = true;
                choice.board = n;
            } else {
                instance = true;
                choice.instance = n;
            }
        } else if (a == QLatin1String("--serial")) {
            const QString* v = ValueOf(args, i);
            if (!v || v->isEmpty()) {
                cl.error = "--serial needs a port name";
                break;
            }
            serial = true;
            choice.serial = true;
            choice.port = v->toStdString();
        } else if (a == QLatin1String("--screenshot")) {
            const QString* v = ValueOf(args, i);
            if (!v || v->isEmpty()) {
                cl.error = "--screenshot needs a file name";
                break;
            }
            cl.screenshot = v->toStdString();
        } else if (a == QLatin1String("--accept-bad-checksum")) {
            // Holds for every serial connection of this run, the choice dialog's included.
            cl.acceptBadChecksum = true;
            // Takes effect during parsing, outside the returned result, even when a later argument
            // is refused.
            AcceptBadChecksumsByDefault(true);
        } else if (a == QLatin1String("--direct")) {
            cl.direct = true;
        } else if (a == QLatin1String("--exit-when-shown")) {
            cl.exitWhenShown = true;
        } else {
            cl.error = "unknown argument: " + a.toStdString();
        }
    }
    // A refused command line carries no `choice`, only the reason.
    if (!cl.error.empty()) return cl;
    if (board && serial) {
        cl.error = "--board and --serial exclude each other";
    } else if (instance && !board) {
        // Also catches --instance together with --serial, as `board` is false there too.
        cl.error = "--instance goes with --board";
    } else if (board || serial) {
        // Filled only when a connection was named; with --screenshot alone, for instance, `choice`
        // stays empty and the dialog asks.
        cl.choice = choice;
    }
    return cl;
}

}  // namespace lumetra::ui
