// SPDX-License-Identifier: MIT
// Window places in the program's settings, one group per screen.
#include "remembered_geometry.h"

#include <QScreen>
#include <QSettings>
#include <QWidget>

#include "dialog_units.h"

namespace lumetra::ui {

namespace {

// Keeps window frames in the program's settings under a key built from the screen's traits and the
// window's name. RememberFrame writes a frame; RestoreFrame reads it back through RememberedFrame,
// which turns down one that no longer fits the screen, and then sizes and places the window.
QSettings Settings() { return QSettings(QStringLiteral("Lumetra"), QStringLiteral("lumetra")); }

QString Key(const QString& name, const QScreen& screen) {
    return QStringLiteral("windows/%1/%2").arg(ScreenKey(screen), name);
}

}  // namespace

QString ScreenKey(const QScreen& screen) {
    const QSize size = screen.geometry().size();
    return QStringLiteral("%1x%2@%3dpr%4dpi")
        .arg(size.width())
        .arg(size.height())
        .arg(screen.devicePixelRatio())
        .arg(qRound(screen.logicalDotsPerInch()));
}

std::optional<QRect> RememberedFrame(const QString& name, const QScreen& screen) {
    // A key never written reads as a null rectangle, which isValid() turns down below.
    const QRect frame = Settings().value(Key(name, screen)).toRect();
    if (!frame.isValid() || !screen.availableGeometry().contains(frame)) return std::nullopt;
    return frame;
}

void RememberFrame(const QString& name, const QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr || !HasReportedFrame(window)) return;
    QSettings settings = Settings();
    settings.setValue(Key(name, *screen), window.frameGeometry());
}

bool RestoreFrame(const QString& name, QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return false;
    const std::optional<QRect> frame = RememberedFrame(name, *screen);
    if (!frame) return false;
    // The stored rectangle includes the decorations while resize() takes the size without them, so
    // the margins come off first.
    const QRect client = frame->marginsRemoved(FrameMarginsOf(window));
    if (client.width() < window.minimumSizeHint().width() || client.height() < window.minimumSizeHint().height())
        return false;
    window.resize(client.size());
    // Before a window is shown its position is that of its frame.
    window.move(frame->topLeft());
    return true;
}

}  // namespace lumetra::ui
