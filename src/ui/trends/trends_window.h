// SPDX-License-Identifier: MIT
// TrendsWindow: the offset from master and the mean path delay as live plots, with the port
// state, steps removed and the board's state as strips beneath, events marked on the time axis,
// pause, zoom, pan, autoscale, a cursor readout, the statistics of the span shown (TDEV and MTIE
// on log-log axes) and "Export CSV..." of what is shown.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "background_worker.h"
#include "connection_worker.h"
#include "trend_sampler.h"
#include "trend_statistics.h"
#include "ui_seams.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace lumetra::ui {

class StabilityChart;
class StateStrip;
class TrendChart;

class TrendsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSampleTimer = 1;  // 1000 ms: one sample
    static constexpr int kSampleMs = 1000;
    // While the view follows the newest sample, the statistics are computed again every this
    // many samples (and at once when the view changes).
    static constexpr int kStatsEverySamples = 5;
    // The spans the view offers, in seconds.
    static constexpr std::int64_t kSpans[] = {60, 300, 900, 3600, 6 * 3600, 24 * 3600};

    // A window of its own owned by `parent` (the main window). Reads go through `worker`, which
    // must outlive the window, as must the seams' objects. Sampling starts when first shown.
    TrendsWindow(ConnectionWorker& worker, const UiSeams& seams, QWidget* parent = nullptr);
    ~TrendsWindow() override;

    // The end with the main window: no more reads, the window hidden, nothing shown afterwards.
    void Shutdown();

    // The view: [from, to] in UTC ns. Following, `to` is the newest time and moves on.
    std::int64_t ViewFromNs() const;
    std::int64_t ViewToNs() const;
    bool Following() const { return following_; }
    void SetPaused(bool paused);
    // Narrows (factor < 1) or widens the span around `aroundNs`; leaves the live view.
    void Zoom(double factor, std::int64_t aroundNs);
    // Narrows or widens the span; a following view keeps following.
    void ZoomSpan(double factor);
    // Moves the view by `byNs`; leaves the live view.
    void Pan(std::int64_t byNs);
    void SetSpanSeconds(std::int64_t seconds);
    void SetAutoscale(bool on);
    // The cursor at timeNs (negative: none): the line on every plot and strip, the readout.
    void SetCursorTime(std::int64_t timeNs);
    // Asks for the file through the modal runner and writes the samples shown, off the GUI thread.
    void ExportCsv();

    // Where a view of spanNs may start when the user moves it to fromNs: at least half of it
    // shows the recording (the oldest reading, `oldestNs`, no later than its middle) and it
    // ends no later than the live view does (liveEndNs). Without readings, or when the
    // recording is shorter than half the span, the live view's place.
    static std::int64_t LimitViewStart(std::int64_t fromNs, std::int64_t spanNs, std::optional<std::int64_t> oldestNs,
                                       std::int64_t liveEndNs);

    // Redraws the plots and strips from the samples (what a new sample does while following).
    void Redraw();

    TrendSampler& Sampler() { return *sampler_; }
    TimerHost& Timers() { return *timers_; }
    BackgroundWorker& Background() { return background_; }
    TrendChart* OffsetChart() const { return offsetChart_; }
    TrendChart* DelayChart() const { return delayChart_; }
    StateStrip* PortStrip() const { return portStrip_; }
    StateStrip* StepsStrip() const { return stepsStrip_; }
    StateStrip* BoardStrip() const { return boardStrip_; }
    // The TDEV and MTIE chart; null until the first statistics are shown.
    StabilityChart* Stability() const { return stability_; }
    QTableWidget* StatisticsTable() const { return statsTable_; }
    QLabel* StatisticsNote() const { return statsNote_; }
    QLabel* CursorReadout() const { return readout_; }
    QLabel* Status() const { return status_; }
    QPushButton* PauseButton() const { return pause_; }
    QPushButton* ExportButton() const { return export_; }
    // The statistics last shown, if any.
    const std::optional<trend::SpanStatistics>& Statistics() const { return stats_; }

    void setVisible(bool visible) override;

signals:
    // The statistics of the span shown were computed and are on screen.
    void statisticsShown();
    // An export finished: its file and whether it was written.
    void exported(const QString& path, bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Before the first showing: where the user left it on a screen like this one, if it still
    // fits there; else its own size or the screen's room, whichever is less, in the middle.
    void PlaceOnScreen();
    void OnSample();
    void RequestStatistics();
    void ShowStatistics(const trend::SpanStatistics& s);
    void UpdateReadout();
    void PlaceView(std::int64_t fromNs, std::int64_t spanNs);
    // Where the live view ends: the newest time the sampler knows.
    std::int64_t LiveEndNs() const;
    // The time of the oldest reading kept, of the samples or the states.
    std::optional<std::int64_t> OldestNs() const;

    ConnectionWorker& worker_;
    UiSeams seams_;
    std::unique_ptr<TimerHost> timers_;
    TrendSampler* sampler_;
    BackgroundWorker background_;

    TrendChart* offsetChart_ = nullptr;
    TrendChart* delayChart_ = nullptr;
    StateStrip* portStrip_ = nullptr;
    StateStrip* stepsStrip_ = nullptr;
    StateStrip* boardStrip_ = nullptr;
    StabilityChart* stability_ = nullptr;
    QWidget* stabilitySlot_ = nullptr;  // holds its place until then
    QVBoxLayout* side_ = nullptr;
    QTableWidget* statsTable_ = nullptr;
    QLabel* statsNote_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* export_ = nullptr;
    QComboBox* span_ = nullptr;
    QCheckBox* autoscale_ = nullptr;
    QCheckBox* limitOn_ = nullptr;
    QDoubleSpinBox* limit_ = nullptr;

    bool following_ = true;
    bool autoscaleOn_ = true;
    std::int64_t spanNs_ = 300LL * 1'000'000'000;
    std::int64_t pausedFromNs_ = 0;  // the view's start while not following
    std::int64_t cursorNs_ = -1;
    bool statsBusy_ = false;
    bool statsAgain_ = false;
    int samplesSinceStats_ = 0;
    std::optional<trend::SpanStatistics> stats_;
    bool started_ = false;
    bool shuttingDown_ = false;
};

}  // namespace lumetra::ui
