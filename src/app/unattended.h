// SPDX-License-Identifier: MIT
// Unattended runs of the main window: a screenshot after its first refresh, or quit when shown.
#pragma once

#include <string>

namespace lumetra::ui {

class MainWindow;

// After the window's first refresh (board mode: timer 1; serial mode: one refresh asked for at
// once), saves the window to `path` as PNG, prints the path and closes the window.
void ScreenshotAfterFirstRefresh(MainWindow& window, const std::string& path);
// Prints "lumetra: main window shown" once the window is on screen and closes it.
void QuitWhenShown(MainWindow& window);

}  // namespace lumetra::ui
