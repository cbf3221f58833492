// SPDX-License-Identifier: MIT
// Window places remembered per screen: where the user last left a window on a screen of this
// size, density and scale, given back only while it still fits that screen.
#pragma once

#include <QRect>
#include <QString>
#include <optional>

class QScreen;
class QWidget;

namespace lumetra::ui {

// The key of `screen` among remembered places: its size in the program's pixels, its scale and
// its font density, so that another screen, or the same one at another scale, starts afresh.
QString ScreenKey(const QScreen& screen);

// The frame last remembered for the window named `name` on `screen`, where it lies wholly in
// the screen's available room; none otherwise.
std::optional<QRect> RememberedFrame(const QString& name, const QScreen& screen);

// Remembers `window`'s frame (as the window manager reports it) under `name` for its screen.
// A window never shown, or not on a screen, is not remembered.
void RememberFrame(const QString& name, const QWidget& window);

// Puts `window` (not shown yet) at the frame remembered under `name` for its screen, with the
// frame the window manager adds; false, and nothing changed, where none fits the screen or the
// window's least size.
bool RestoreFrame(const QString& name, QWidget& window);

}  // namespace lumetra::ui
