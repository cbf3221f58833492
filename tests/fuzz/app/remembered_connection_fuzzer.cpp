// SPDX-License-Identifier: MIT
// Reads arbitrary settings files as the window's start does: whatever the file holds, the
// connection taken from it is within its ranges, its port a text fit to show and open, and
// storing it and reading it back gives the same connection.
#include <unistd.h>

#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "remembered_connection.h"
#include "utf8_text.h"

namespace {

using lumetra::ui::RememberedConnection;

bool Same(const RememberedConnection& a, const RememberedConnection& b) {
    return a.board == b.board && a.instance == b.instance && a.serial == b.serial && a.port == b.port &&
           a.onHost == b.onHost && a.host == b.host && a.hostModule == b.hostModule;
}

bool TextHolds(const std::string& text) {
    return text.size() <= RememberedConnection::kMaxText && lumetra::TerminalSafe(text) == text;
}

bool Holds(const RememberedConnection& r) {
    return r.board >= 0 && r.board <= RememberedConnection::kMaxBoard && r.instance >= 0 &&
           r.instance <= RememberedConnection::kMaxInstance && TextHolds(r.port) && TextHolds(r.host) &&
           TextHolds(r.hostModule);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Memory-backed when the machine has it: a settings file is written and read twice a run.
    // Removed with what is left in it when the target ends.
    static QTemporaryDir dir(access("/dev/shm", W_OK) == 0 ? QStringLiteral("/dev/shm/lumetra-fuzz-XXXXXX")
                                                           : QDir::tempPath() + QStringLiteral("/lumetra-fuzz-XXXXXX"));
    static unsigned long serial = 0;
    if (!dir.isValid()) std::abort();
    // A new name each run: settings files stay cached by name within a process.
    const QString file = dir.filePath(QStringLiteral("in-%1.conf").arg(++serial));
    const QString again = dir.filePath(QStringLiteral("out-%1.conf").arg(serial));
    std::FILE* out = std::fopen(file.toLocal8Bit().constData(), "wb");
    if (out == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    if (std::fclose(out) != 0) std::abort();

    RememberedConnection got;
    {
        const QSettings settings(file, QSettings::IniFormat);
        got = lumetra::ui::LoadRememberedConnection(settings);
    }
    if (!Holds(got)) std::abort();
    {
        QSettings stored(again, QSettings::IniFormat);
        lumetra::ui::StoreRememberedConnection(stored, got);
    }
    const QSettings reread(again, QSettings::IniFormat);
    if (!Same(lumetra::ui::LoadRememberedConnection(reread), got)) std::abort();
    unlink(file.toLocal8Bit().constData());
    unlink(again.toLocal8Bit().constData());
    return 0;
}
