// SPDX-License-Identifier: MIT
// Measures the Trends window on a full day (86,400 points at one a second):
//   trends_point_repaint_ms  a new point, the redraw of the plots and strips per pixel column and
//                            their synchronous repaint (p50, p99, max of 300; wall and this
//                            thread's CPU time, and the share of the redraw before painting);
//   trends_gui_max_stall_ms  the longest stretch in which the event loop got no turn from the
//                            moment the user opens the Trends window on a painted main window,
//                            through 20 s of both running live against horix-sim's noisy module
//                            (real timers and clock), the day's statistics recomputed behind; and
//                            the GUI thread's own CPU time in it, apart from other programs.
// Runs on the platform QT_QPA_PLATFORM names (offscreen when unset) and says which.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <time.h>
#include <vector>

#include "main_window.h"
#include "serial_module_connection.h"
#include "sim_process.h"
#include "state_strip.h"
#include "trend_chart.h"
#include "trends_window.h"

namespace {

using lumetra::trend::kNsPerSecond;
constexpr int kDay = 86'400;

// CPU time of this thread, in ms: what a repaint costs apart from other programs on the machine.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// A day of white noise plus a random walk ending at `endNs`.
void FillDay(lumetra::ui::TrendSampler& sampler, std::int64_t endNs, std::mt19937_64& rng) {
    std::normal_distribution<double> white(0, 30), step(0, 1);
    double walk = 0;
    for (int s = kDay - 1; s >= 0; --s) {
        walk += step(rng);
        sampler.AddSample({endNs - static_cast<std::int64_t>(s) * kNsPerSecond, walk + white(rng),
                           1480 + white(rng) / 5, 1, 8});
    }
}

std::unique_ptr<lumetra::ui::ConnectionWorker> Connect(const std::string& port) {
    auto worker = std::make_unique<lumetra::ui::ConnectionWorker>(
        [port] { return lumetra::SerialModuleConnection::Open(port); });
    if (!worker->Facts().problem.empty()) return nullptr;
    return worker;
}

bool PointAndRepaint(const std::string& port) {
    auto worker = Connect(port);
    if (!worker) return false;
    lumetra::ui::ExecRunner runner;
    lumetra::RecordingNotifier notices;
    lumetra::VirtualClock clock;
    const lumetra::ui::UiSeams seams{&runner, &notices, &clock,
                                     [] { return std::make_unique<lumetra::ui::ManualTimerHost>(); }};
    lumetra::ui::TrendsWindow window(*worker, seams);
    window.resize(1280, 720);
    window.SetSpanSeconds(24 * 3600);
    window.show();
    worker->Settle();
    // A day after the sample the window took on showing, on virtual time.
    std::mt19937_64 rng(24);
    clock.Advance(std::chrono::seconds(kDay));
    std::int64_t t = window.Sampler().NowNs();
    FillDay(window.Sampler(), t, rng);
    // The charts lay out their plot areas from posted events: let them before measuring.
    QCoreApplication::processEvents();
    window.Redraw();
    window.repaint();
    std::normal_distribution<double> white(0, 30);
    std::vector<double> ms, redraw, cpu;
    for (int i = 0; i < 300; ++i) {
        clock.Advance(std::chrono::seconds(1));
        t += kNsPerSecond;
        QElapsedTimer timer;
        timer.start();
        const double c0 = ThreadCpuMs();
        window.Sampler().AddSample({t, white(rng), 1480, 1, 8});
        window.Redraw();
        redraw.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // What a new point changes: the two plots and the strips beneath them.
        window.OffsetChart()->repaint();
        window.DelayChart()->repaint();
        window.PortStrip()->repaint();
        window.StepsStrip()->repaint();
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(ThreadCpuMs() - c0);
    }
    std::printf("trends_point_repaint_ms p50 %.2f p99 %.2f max %.2f (86,400 points on a 24 h view, %d pixel "
                "columns drawn, platform %s)\n",
                Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0),
                window.OffsetChart()->ColumnsShown(), qPrintable(QGuiApplication::platformName()));
    std::printf("trends_point_repaint_cpu_ms p50 %.2f p99 %.2f; of it the decimation and the plots' strokes "
                "(wall) p50 %.2f p99 %.2f\n",
                Percentile(cpu, 0.5), Percentile(cpu, 0.99), Percentile(redraw, 0.5), Percentile(redraw, 0.99));
    window.Shutdown();
    return true;
}

bool LiveStall(const std::string& port, QApplication& app) {
    auto worker = Connect(port);
    if (!worker) return false;
    lumetra::ui::UiSeams seams = lumetra::ui::DefaultSeams();
    lumetra::ui::MainWindow window(std::move(worker), seams);
    // The program's start: the main window's first layout and paint come before any trend.
    QElapsedTimer startup;
    startup.start();
    const double startupCpu0 = ThreadCpuMs();
    window.show();
    QCoreApplication::processEvents();
    std::printf("main_window_first_paint_ms %.2f (cpu %.2f; before the trend, not counted below)\n",
                static_cast<double>(startup.nsecsElapsed()) / 1e6, ThreadCpuMs() - startupCpu0);

    int live = 0;
    QElapsedTimer clock;
    qint64 last = -1, longest = 0, longestAt = 0;
    double lastCpu = 0, longestCpu = 0, busiestCpu = 0;
    long long turns = 0;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = ThreadCpuMs();
        if (last >= 0 && now - last > longest) {
            longest = now - last;
            longestAt = last;
            longestCpu = cpu - lastCpu;
        }
        // The longest stretch of this thread's own work between two turns, whatever the
        // machine's other programs took from it.
        if (last >= 0) busiestCpu = std::max(busiestCpu, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
        ++turns;
    });
    // The user opens the Trends window on a live main window: its construction, its first
    // paint and everything after are measured. A day of samples, as if it had been open that
    // long, is put in on a later turn (a real day comes a sample a second), and drawn at once.
    QTimer::singleShot(0, &window, [&] {
        window.OpenTrends();
        lumetra::ui::TrendsWindow& trends = *window.Trends();
        trends.resize(1280, 720);
        trends.SetSpanSeconds(24 * 3600);
        QObject::connect(&trends.Sampler(), &lumetra::ui::TrendSampler::sampled, &app, [&live] { ++live; });
        QTimer::singleShot(1, &trends, [&trends] {
            std::mt19937_64 rng(7);
            FillDay(trends.Sampler(), trends.Sampler().NowNs() - kNsPerSecond, rng);
            trends.Redraw();
        });
    });
    clock.start();
    lastCpu = ThreadCpuMs();
    last = 0;
    turn.start();
    // A refresh of every group on the line now and then, as a user would ask for it.
    QTimer refresh;
    refresh.setInterval(5000);
    QObject::connect(&refresh, &QTimer::timeout, &window, [&window] { window.RefreshAll(); });
    refresh.start();
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(0); });
    app.exec();
    std::printf("trends_gui_max_stall_ms %.2f (of it this thread's cpu %.2f; platform %s, %.2f s after the start, "
                "%lld turns in %.1f s, %d ticks done live, %d ticks skipped)\n",
                static_cast<double>(longest) / 1e6, longestCpu, qPrintable(QGuiApplication::platformName()),
                static_cast<double>(longestAt) / 1e9, turns, static_cast<double>(clock.nsecsElapsed()) / 1e9, live,
                window.Trends() ? window.Trends()->Sampler().Skipped() : -1);
    std::printf("trends_gui_max_busy_ms %.2f (the GUI thread's longest own work between two turns)\n", busiestCpu);
    window.Shutdown();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    lumetra::test::SimProcess sim;
    if (!sim.Start({"--serial"})) {
        std::fprintf(stderr, "horix-sim did not start\n");
        return 1;
    }
    sim.CtlLine("noise offset-white=30 offset-walk=1 delay-white=5 seed=3");
    const bool ok = PointAndRepaint(sim.SerialPath()) && LiveStall(sim.SerialPath(), app);
    sim.Stop();
    return ok ? 0 : 1;
}
