// SPDX-License-Identifier: MIT
// Renders the Trends window pictured in the README (lumetra_trends.png in the directory given,
// default the current one): a quarter of an hour of horix-sim's seeded noise on the serial line,
// with a grandmaster change and a port state excursion, taken on virtual time.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "serial_module_connection.h"
#include "sim_process.h"
#include "trends_window.h"

namespace {

// What Get() returns points into this object, so it has to outlive the window built from it. The
// factory hands out manual timers, so sampling advances only when the loop in main fires them.
struct Seams {
    lumetra::ui::ExecRunner runner;
    lumetra::RecordingNotifier notices;
    lumetra::VirtualClock clock;
    lumetra::ui::UiSeams Get() {
        return {&runner, &notices, &clock, [] { return std::make_unique<lumetra::ui::ManualTimerHost>(); }};
    }
};

}  // namespace

int main(int argc, char** argv) {
    // A simulator path already in the environment wins over the built-in one.
    if (std::getenv("HORIX_SIM") == nullptr) setenv("HORIX_SIM", HORIX_SIM_PATH, 1);
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    lumetra::test::SimProcess sim;
    if (!sim.Start({"--serial", "--no-pacing"})) {
        std::fprintf(stderr, "horix-sim did not start\n");
        return 1;
    }
    sim.CtlLine("noise offset-white=25 offset-walk=1.5 delay-white=4 delay-walk=0.3 gm-step=400 seed=24 rate=300");
    const std::string port = sim.SerialPath();
    lumetra::ui::ConnectionWorker worker([port] { return lumetra::SerialModuleConnection::Open(port); });
    if (!worker.Facts().problem.empty()) {
        std::fprintf(stderr, "the emulator's serial port did not open\n");
        return 1;
    }
    Seams seams;
    bool saved = false;
    {
        // The inner block ends the window's life before the worker and the simulator it reads from
        // are stopped.
        lumetra::ui::TrendsWindow window(worker, seams.Get());
        window.resize(1280, 720);
        window.SetSpanSeconds(900);
        window.show();
        // The cast holds because Seams::Get() makes every timer host a ManualTimerHost.
        auto& timers = static_cast<lumetra::ui::ManualTimerHost&>(window.Timers());
        // 899 ticks one second apart, which fits the 900 s span set above.
        for (int s = 1; s < 900; ++s) {
            // Commands go out before the tick of the same second, so that tick's sample can
            // already show them: UNCALIBRATED covers ticks 425 to 439.
            if (s == 420) sim.CtlLine("gm-change");
            if (s == 425) sim.CtlLine("portstate UNCALIBRATED");
            if (s == 440) sim.CtlLine("portstate auto");
            seams.clock.Advance(std::chrono::seconds(1));
            timers.Fire(lumetra::ui::TrendsWindow::kSampleTimer);
            worker.Settle();
        }
        window.findChild<QCheckBox*>()->setChecked(true);  // Autoscale stays on
        for (QCheckBox* box : window.findChildren<QCheckBox*>())
            if (box->text().startsWith(QStringLiteral("Limit"))) box->setChecked(true);
        // Pausing computes the statistics for the span as it stands; the settle below waits for
        // that background work before the picture is taken.
        window.SetPaused(true);
        window.Background().Settle();
        // Integer arithmetic keeps the index below the size for any non-empty store: 900 samples
        // give 675.
        window.SetCursorTime(window.Sampler().Store().TimeAt(window.Sampler().Store().Size() * 3 / 4));
        // Runs the event loop in real time, so pending layout and paint events are handled before
        // the grab.
        QTest::qWait(50);
        saved = window.grab().save(out.filePath(QStringLiteral("lumetra_trends.png")), "PNG");
        window.Shutdown();
    }
    worker.Shutdown();
    sim.Stop();
    return saved ? 0 : 1;
}
