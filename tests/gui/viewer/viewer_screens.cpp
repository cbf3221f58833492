// SPDX-License-Identifier: MIT
// Renders the board viewer beside the main window (board mode), the viewer alone (serial mode)
// and the main window in the middle of a serial refresh, against a horix-sim of its own, to PNG pictures in the directory given (default: the
// current one). Real timers run, so the pictures show what a user sees after a few seconds.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "main_window.h"
#include "board_viewer.h"
#include "board_module_connection.h"
#include "serial_module_connection.h"
#include "sim_process.h"

using lumetra::ui::MainWindow;

namespace {

// The main window's seams, with notices kept rather than shown: nobody is there to click.
struct Seams {
    lumetra::ui::ExecRunner runner;
    lumetra::RecordingNotifier notices;
    lumetra::ui::UiSeams Get() {
        return {&runner, &notices, &lumetra::SystemClock(), lumetra::ui::QtTimers()};
    }
};

// Both windows on one picture, as they stand beside each other on the desktop.
QPixmap Beside(QWidget& main, QWidget& viewer) {
    const QPixmap a = main.grab(), b = viewer.grab();
    const int gap = 12;
    const qreal dpr = a.devicePixelRatio();
    QPixmap out(QSize(a.width() + gap * int(dpr) + b.width(), std::max(a.height(), b.height())));
    out.setDevicePixelRatio(1.0);
    out.fill(QColor(0x5a, 0x6e, 0x82));
    QPainter p(&out);
    p.drawPixmap(0, 0, a);
    p.drawPixmap(a.width() + gap * int(dpr), 0, b);
    p.end();
    out.setDevicePixelRatio(dpr);
    return out;
}

bool Board(lumetra::test::SimProcess& sim, const QDir& out) {
    auto worker = std::make_unique<lumetra::ui::ConnectionWorker>([] { return lumetra::BoardModuleConnection::Open(0, 0); });
    if (!worker->Facts().open) return false;
    Seams seams;
    bool saved = false;
    {
        MainWindow window(std::move(worker), seams.Get());
        window.show();
        QTest::qWait(1300);
        // A few board events for the log.
        sim.Ctl({"ref", "PTP", "PTP"});
        sim.Ctl({"holdover", "on"});
        QTest::qWait(1200);
        sim.Ctl({"holdover", "off"});
        sim.Ctl({"ref", "GPS", "GPS"});
        QTest::qWait(1200);
        saved = Beside(window, *window.Viewer()).save(out.filePath(QStringLiteral("lumetra_viewer.png")), "PNG");
    }
    return saved;
}

// The main window in serial mode on the emulator's port, with the viewer it opens.
struct SerialWindow {
    explicit SerialWindow(lumetra::test::SimProcess& sim) {
        const std::string port = sim.SerialPath();
        auto worker = std::make_unique<lumetra::ui::ConnectionWorker>(
            [port] { return lumetra::SerialModuleConnection::Open(port); });
        open = worker->Facts().open && worker->Facts().problem.empty();
        if (!open) return;
        window = std::make_unique<MainWindow>(std::move(worker), seams.Get());
        window->show();
    }
    ~SerialWindow() { window.reset(); }

    Seams seams;
    bool open = false;
    std::unique_ptr<MainWindow> window;
};

bool Serial(lumetra::test::SimProcess& sim, const QDir& out) {
    SerialWindow s(sim);
    if (!s.open) return false;
    QTest::qWait(2500);  // the module's time-of-day reports arrive once a second
    return s.window->Viewer()->grab().save(out.filePath(QStringLiteral("lumetra_viewer_serial.png")), "PNG");
}

// The main window in serial mode halfway through "Single Refresh" from a module that answers
// each request half a second late: groups read so far, the one being read, the stop button.
bool MidRefresh(lumetra::test::SimProcess& sim, const QDir& out) {
    SerialWindow s(sim);
    if (!s.open) return false;
    MainWindow& window = *s.window;
    sim.Ctl({"fault", "late=500"});
    window.RefreshAll();
    const bool halfway = QTest::qWaitFor(
        [&window] { return window.RefreshStatus()->text().contains(QStringLiteral("(6 of")); }, 30000);
    QTest::qWait(100);
    const bool saved =
        halfway && window.grab().save(out.filePath(QStringLiteral("lumetra_serial_refreshing.png")), "PNG");
    window.StopRefresh();
    window.Worker().Settle();
    sim.Ctl({"clear"});
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("HORIX_SIM") == nullptr) setenv("HORIX_SIM", HORIX_SIM_PATH, 1);
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    lumetra::test::SimProcess sim;
    if (!sim.Start({"--serial", "--no-pacing"})) {
        std::fprintf(stderr, "horix-sim did not start\n");
        return 1;
    }
    const bool ok = Board(sim, out) && Serial(sim, out) && MidRefresh(sim, out);
    sim.Stop();
    return ok ? 0 : 1;
}
