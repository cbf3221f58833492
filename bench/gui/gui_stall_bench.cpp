// SPDX-License-Identifier: MIT
// Measures how long the main window's event loop can go without a turn while a full serial
// refresh runs against a module that never answers (horix-sim with its "silent" fault): the
// longest gap between two turns, in ms. Runs on the platform QT_QPA_PLATFORM names
// (offscreen when unset) and says which.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "main_window.h"
#include "serial_module_connection.h"
#include "notifier.h"
#include "sim_process.h"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    lumetra::test::SimProcess sim;
    if (!sim.Start({"--serial", "--fault", "silent=on"})) {
        std::fprintf(stderr, "horix-sim did not start\n");
        return 1;
    }
    const std::string port = sim.SerialPath();
    auto worker = std::make_unique<lumetra::ui::ConnectionWorker>(
        [port] { return lumetra::SerialModuleConnection::Open(port); });
    if (!worker->Facts().problem.empty()) {
        std::fprintf(stderr, "the emulator's serial port did not open: %s\n", worker->Facts().problem.c_str());
        return 1;
    }
    lumetra::ui::UiSeams seams = lumetra::ui::DefaultSeams();
    lumetra::ui::MainWindow window(std::move(worker), seams);
    window.show();

    // A 1 ms timer fires at every turn of the event loop that is at least 1 ms after the last:
    // a gap between two firings is a stretch in which the window did not get its turn.
    QElapsedTimer clock;
    qint64 last = -1, longest = 0, longestAt = 0, turns = 0;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0 && now - last > longest) {
            longest = now - last;
            longestAt = last;
        }
        last = now;
        ++turns;
    });
    // exit, not quit: quit asks the windows to close first, and the viewer never agrees.
    QObject::connect(&window, &lumetra::ui::MainWindow::refreshed, &app, [] { QCoreApplication::exit(0); });
    // A window that never ends its refresh gets no figure.
    QTimer::singleShot(120000, [&] {
        std::fprintf(stderr, "the refresh did not end within 120 s\n");
        std::exit(1);
    });
    QTimer::singleShot(200, [&] {
        clock.start();
        turn.start();
        window.RefreshAll();
    });
    app.exec();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;

    std::printf("gui_max_stall_ms %.2f (platform %s, %lld turns in a %.1f s refresh, the longest "
                "stall %.2f s after the refresh began)\n",
                static_cast<double>(longest) / 1e6, qPrintable(QGuiApplication::platformName()),
                static_cast<long long>(turns), seconds, static_cast<double>(longestAt) / 1e9);
    return 0;
}
