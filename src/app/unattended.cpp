// SPDX-License-Identifier: MIT
// Unattended runs: screenshots for the run command and the documentation, start-up timing.
#include "unattended.h"

#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "main_window.h"

namespace lumetra::ui {

// Drives the main window without a user. Each function only connects handlers to the window's
// signals and returns, so it has to be called before the window runs. The window is also the
// context of the connections and timers, so none of them fires after it is destroyed.
void ScreenshotAfterFirstRefresh(MainWindow& window, const std::string& path) {
    auto* w = &window;
    QObject::connect(w, &MainWindow::started, w, [w] {
        // Without this request a window that reads only on request would give the handler below no
        // refresh to wait for.
        if (w->ReadsOnRequest()) QTimer::singleShot(0, w, &MainWindow::RefreshAll);
    });
    QObject::connect(
        w, &MainWindow::refreshed, w,
        [w, path] {
            // Let the refreshed texts be painted before grabbing.
            QTimer::singleShot(50, w, [w, path] {
                const bool saved = w->grab().save(QString::fromStdString(path), "PNG");
                if (saved)
                    std::printf("%s\n", path.c_str());
                else
                    std::fprintf(stderr, "lumetra: could not save %s\n", path.c_str());
                std::fflush(stdout);
                // Closes after a failed save too, so the run still ends.
                w->close();
            });
        },
        Qt::SingleShotConnection);
}

void QuitWhenShown(MainWindow& window) {
    auto* w = &window;
    QObject::connect(
        w, &MainWindow::started, w,
        [w] {
            QTimer::singleShot(0, w, [w] {
                std::printf("lumetra: main window shown\n");
                std::fflush(stdout);
                w->close();
            });
        },
        Qt::SingleShotConnection);
}

}  // namespace lumetra::ui
