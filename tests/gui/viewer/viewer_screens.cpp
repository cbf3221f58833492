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
#include "module_channel.h"
#include "sim_process.h"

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
    HORIX_BoardObj* board = nullptr;
    if (HORIX_open(&board, "\\\\.\\horixpci0") != 0) return false;
    Seams seams;
    lumetra::ui::ConnectionInfo info;
    info.board = board;
    info.label = "0-0";
    lumetra::ModuleTarget target{board, 0, false, nullptr}, viewerTarget = target;
    bool saved = false;
    {
        MainWindow window(board, info.label, info, &target, nullptr, &viewerTarget, seams.Get());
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
    HORIX_close(board);
    return saved;
}

// The main window in serial mode on the emulator's port, with the viewer it opens.
struct SerialWindow {
    explicit SerialWindow(lumetra::test::SimProcess& sim) : channel(lumetra::SystemClock(), seams.notices) {
        channel.Init();
        channel.SetSerial(true);
        channel.SetPortName(sim.SerialPath());
        open = channel.OpenLink();
        info.serial = true;
        info.label = info.comPort = sim.SerialPath();
        target = {nullptr, 0, true, &channel};
        viewerTarget = target;
        window = std::make_unique<MainWindow>(nullptr, info.label, info, &target, &channel, &viewerTarget,
                                              seams.Get());
        window->show();
    }
    ~SerialWindow() { window.reset(); }

    Seams seams;
    CModuleChannel channel;
    bool open = false;
    lumetra::ui::ConnectionInfo info;
    lumetra::ModuleTarget target, viewerTarget;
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
