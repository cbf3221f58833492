// SPDX-License-Identifier: MIT
// TrendsWindow: layout, the view over time, the statistics off the GUI thread and the export.
#include "trends_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialog_units.h"
#include "file_dialogs.h"
#include "remembered_geometry.h"
#include "stability_chart.h"
#include "state_strip.h"
#include "trend_chart.h"
#include "trend_csv.h"

namespace lumetra::ui {

namespace {

// Builds the trend window and keeps its charts, strips, statistics and export on one view over
// time. That view is spanNs_ wide and ends at live time while following_ is set, otherwise at
// pausedFromNs_ plus the span; zooming, panning and span changes adjust these, then redraw and ask
// for statistics. The first show starts the timer that ticks the sampler, whose sampled signal
// comes back through OnSample. Statistics and CSV writing work on copied spans in background_ and
// report through callbacks. Shutdown ends ticks, reads and background work and bars any later
// show.
constexpr std::int64_t kNs = 1'000'000'000;
// The narrowest view: a few samples still make a line.
constexpr std::int64_t kMinSpanNs = 10 * kNs;
// The widest: the whole store, with a little room.
constexpr std::int64_t kMaxSpanNs = 25LL * 3600 * kNs;

// The window's size where the screen has room, and its name among remembered places.
constexpr QSize kPreferredSize(1100, 640);
constexpr const char* kRememberedName = "trends";

QColor PortStateColour(int code) {
    switch (code) {
        case 8: return QColor(0x4c, 0xaf, 0x50);                      // Slave
        case 5: case 4: return QColor(0x42, 0x85, 0xf4);              // Master, Pre Master
        case 3: case 7: case 0: return QColor(0xf4, 0xc2, 0x0d);      // on the way
        case 1: case 2: return QColor(0xdb, 0x44, 0x37);              // Faulty, Disabled
        // Codes without a case, StateTrack::kUnknown among them, come out grey.
        default: return QColor(0x9e, 0x9e, 0x9e);
    }
}

QColor BoardStateColour(int code) {
    switch (code) {
        case kBoardSynchronised: return QColor(0x4c, 0xaf, 0x50);
        case kBoardHoldover: return QColor(0xf4, 0xc2, 0x0d);
        case kBoardFreeRun: return QColor(0xdb, 0x44, 0x37);
        // Not synchronised shares its grey with unknown; only the text tells the two apart.
        default: return QColor(0x9e, 0x9e, 0x9e);
    }
}

// The shade grows by 25 a step from 120: one step gives 145, and five would give 245 but are held
// at 230. The lower bound also catches kUnknown, which would give 95.
QColor StepsColour(int steps) {
    // Lighter the further the grandmaster.
    const int shade = std::clamp(120 + steps * 25, 120, 230);
    return QColor(shade - 40, shade - 20, shade);
}

QColor EventColour(TrendEventKind kind) {
    switch (kind) {
        case TrendEventKind::PortState: return QColor(0x8e, 0x24, 0xaa);
        case TrendEventKind::Grandmaster: return QColor(0xe6, 0x51, 0x00);
        case TrendEventKind::ConnectionLost: return QColor(0xc6, 0x28, 0x28);
        case TrendEventKind::ConnectionBack: return QColor(0x2e, 0x7d, 0x32);
        case TrendEventKind::BoardState: return QColor(0x00, 0x83, 0x8f);
        case TrendEventKind::Reference: return QColor(0x5d, 0x40, 0x37);
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind has no colour.
    return Qt::black;
}

QString UtcText(std::int64_t ns) {
    // The date and the blank after it take 11 characters; callers that want only the time of day
    // cut them with mid(11), so a new format must keep that width.
    return QDateTime::fromMSecsSinceEpoch(ns / 1'000'000, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString Number(double v) { return QString::number(v, 'f', std::fabs(v) >= 1000 ? 0 : 1); }

// Uses the largest unit that divides evenly: 7200 gives "2 h", 5400 gives "90 min" and 90 gives
// "90 s".
QString SpanText(std::int64_t seconds) {
    if (seconds % 3600 == 0) return QStringLiteral("%1 h").arg(seconds / 3600);
    if (seconds % 60 == 0) return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 s").arg(seconds);
}

}  // namespace

// Only builds and connects; no read starts before the window is first shown. seams.clock is
// dereferenced here and must be set, and the worker must outlive the window because the sampler, a
// child of it, reads through it.
TrendsWindow::TrendsWindow(ConnectionWorker& worker, const UiSeams& seams, QWidget* parent)
    : QWidget(parent), worker_(worker), seams_(seams), timers_(seams.timers()),
      sampler_(new TrendSampler(worker, *seams.clock, this)) {
    setWindowFlag(Qt::Window, true);
    setWindowTitle(QStringLiteral("Trends - %1").arg(QString::fromStdString(worker_.Facts().label)));
    setObjectName(QStringLiteral("trendsWindow"));

    // Everything on a page that fills the window, and scrolls where the window is smaller than
    // the page can be (a small screen, a large font or scale).
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("trendsPage"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("trendsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Widgets are created with the window as parent, but once in this layout they become children
    // of the page and scroll with it.
    auto* top = new QVBoxLayout(page);
    auto* controls = new QHBoxLayout;
    pause_ = new QPushButton(QStringLiteral("Pause"), this);
    pause_->setObjectName(QStringLiteral("pause"));
    pause_->setCheckable(true);
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("span"));
    // The data type has to match the one SetSpanSeconds passes to findData.
    for (std::int64_t s : kSpans) span_->addItem(SpanText(s), QVariant::fromValue<qlonglong>(s));
    // Sets only what the box shows. spanNs_ is not touched, so its starting value has to agree
    // with the second entry of kSpans.
    span_->setCurrentIndex(1);
    auto* zoomIn = new QPushButton(QStringLiteral("Zoom In"), this);
    auto* zoomOut = new QPushButton(QStringLiteral("Zoom Out"), this);
    autoscale_ = new QCheckBox(QStringLiteral("Autoscale"), this);
    autoscale_->setChecked(true);
    export_ = new QPushButton(QStringLiteral("Export CSV..."), this);
    export_->setObjectName(QStringLiteral("exportCsv"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("trendStatus"));
    controls->addWidget(pause_);
    controls->addWidget(new QLabel(QStringLiteral("Span:"), this));
    controls->addWidget(span_);
    controls->addWidget(zoomIn);
    controls->addWidget(zoomOut);
    controls->addWidget(autoscale_);
    controls->addWidget(export_);
    controls->addWidget(status_, 1);
    top->addLayout(controls);

    auto* body = new QHBoxLayout;
    auto* plots = new QVBoxLayout;
    plots->setSpacing(0);
    offsetChart_ = new TrendChart(QStringLiteral("Offset from master"), QStringLiteral("ns"), QColor(0x1f, 0x77, 0xb4), this);
    delayChart_ = new TrendChart(QStringLiteral("Mean path delay"), QStringLiteral("ns"), QColor(0x2c, 0xa0, 0x2c), this);
    plots->addWidget(offsetChart_, 1);
    plots->addWidget(delayChart_, 1);
    const bool values = sampler_->HasOffsetAndDelay();
    if (!values) {
        // Hidden, not left out: the loops over both charts, here and in SetCursorTime, use the
        // pointers without a check.
        offsetChart_->hide();
        delayChart_->hide();
        auto* note = new QLabel(
            QStringLiteral("This connection cannot read the offset from master and the mean path delay (the module's "
                           "serial line can); the states below are read every second."),
            this);
        note->setWordWrap(true);
        plots->addWidget(note);
    }
    portStrip_ = new StateStrip(QStringLiteral("Port state"), PortStateColour,
                                [](int c) { return QString::fromStdString(PortStateText(c)); }, this);
    stepsStrip_ = new StateStrip(QStringLiteral("Steps removed"), StepsColour,
                                 [](int c) { return QString::number(c); }, this);
    boardStrip_ = new StateStrip(QStringLiteral("Board"), BoardStateColour,
                                 [](int c) { return QString::fromLatin1(BoardStateText(c)); }, this);
    plots->addWidget(portStrip_);
    plots->addWidget(stepsStrip_);
    plots->addWidget(boardStrip_);
    stepsStrip_->setVisible(values);
    boardStrip_->setVisible(sampler_->HasBoardState());
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("cursorReadout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // However long the readout, the plots keep their width: the text is cut at the window's
    // edge, never widens the column, and the line keeps its height when empty.
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    readout_->setMinimumHeight(readout_->fontMetrics().height());
    plots->addSpacing(4);
    plots->addWidget(readout_);
    // Without plots the strips stand under the note, not at the foot of an empty window.
    if (!values) plots->addStretch(1);
    body->addLayout(plots, 3);

    auto* side = new QVBoxLayout;
    statsNote_ = new QLabel(QStringLiteral("Statistics of the span shown"), this);
    statsNote_->setObjectName(QStringLiteral("statisticsNote"));
    statsNote_->setWordWrap(true);
    statsTable_ = new QTableWidget(2, 5, this);
    statsTable_->setObjectName(QStringLiteral("statistics"));
    statsTable_->setHorizontalHeaderLabels({QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("mean"),
                                            QStringLiteral("std dev"), QStringLiteral("RMS")});
    statsTable_->setVerticalHeaderLabels({QStringLiteral("Offset (ns)"), QStringLiteral("Delay (ns)")});
    statsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    statsTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    statsTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statsTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, the height has to hold the header and both rows; another row
    // needs the factor changed too.
    statsTable_->setFixedHeight(statsTable_->horizontalHeader()->sizeHint().height() +
                                2 * statsTable_->verticalHeader()->defaultSectionSize() + 4);
    // ShowStatistics writes through item(), which gives null for a cell that was not filled, so
    // each cell gets its item now.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) statsTable_->setItem(r, c, new QTableWidgetItem(QStringLiteral("-")));
    // The TDEV and MTIE chart comes with the first statistics: building and first painting a
    // chart of Qt Charts takes long enough that the window's opening should not also carry it.
    stabilitySlot_ = new QWidget(this);
    stabilitySlot_->setMinimumSize(260, 220);
    stabilitySlot_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* limitRow = new QHBoxLayout;
    limitOn_ = new QCheckBox(QStringLiteral("Limit line at"), this);
    limit_ = new QDoubleSpinBox(this);
    limit_->setRange(0.001, 1e9);
    limit_->setDecimals(1);
    limit_->setValue(100);
    limit_->setSuffix(QStringLiteral(" ns"));
    limit_->setEnabled(false);
    limitRow->addWidget(limitOn_);
    limitRow->addWidget(limit_);
    limitRow->addStretch();
    side->addWidget(statsNote_);
    side->addWidget(statsTable_);
    side->addWidget(stabilitySlot_, 1);
    // Kept because ShowStatistics later swaps the empty slot for the chart through this layout.
    side_ = side;
    side->addLayout(limitRow);
    auto* sideBox = new QWidget(this);
    sideBox->setLayout(side);
    sideBox->setVisible(values);
    export_->setEnabled(values);
    body->addWidget(sideBox, 2);
    top->addLayout(body, 1);

    connect(pause_, &QPushButton::toggled, this, [this](bool on) { SetPaused(on); });
    // activated comes only from the user's choice, so setting the index in SetSpanSeconds does not
    // lead back here.
    connect(span_, &QComboBox::activated, this,
            [this](int i) { SetSpanSeconds(span_->itemData(i).toLongLong()); });
    connect(zoomIn, &QPushButton::clicked, this, [this] { ZoomSpan(0.5); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { ZoomSpan(2.0); });
    connect(autoscale_, &QCheckBox::toggled, this, &TrendsWindow::SetAutoscale);
    connect(export_, &QPushButton::clicked, this, &TrendsWindow::ExportCsv);
    connect(limitOn_, &QCheckBox::toggled, this, [this](bool on) {
        limit_->setEnabled(on);
        // There is no chart before the first statistics. ShowStatistics reads this check box and
        // value when it builds one, so a limit set earlier is not lost.
        if (stability_ != nullptr) stability_->SetLimit(on ? std::optional<double>(limit_->value()) : std::nullopt);
    });
    connect(limit_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (limitOn_->isChecked() && stability_ != nullptr) stability_->SetLimit(v);
    });
    for (TrendChart* chart : {offsetChart_, delayChart_}) {
        connect(chart, &TrendChart::zoomRequested, this, &TrendsWindow::Zoom);
        connect(chart, &TrendChart::panRequested, this, &TrendsWindow::Pan);
        connect(chart, &TrendChart::cursorMoved, this, &TrendsWindow::SetCursorTime);
    }
    connect(sampler_, &TrendSampler::sampled, this, &TrendsWindow::OnSample);
    // Registers the handler only; setVisible starts the timer.
    timers_->On(kSampleTimer, [this] { sampler_->Tick(); });
    // Comes after the page has its layout, as QScrollArea requires, and hands the page over to the
    // scroll area.
    scroll->setWidget(page);
    resize(kPreferredSize);
}

TrendsWindow::~TrendsWindow() {
    // No tick after this point; the background thread is joined by its own destructor.
    timers_.reset();
    background_.Stop();
}

void TrendsWindow::Shutdown() {
    if (shuttingDown_) return;
    // Set before anything is stopped, so that callbacks run from here on, and an export whose
    // dialog is still open, find it and give up.
    shuttingDown_ = true;
    timers_->Stop(kSampleTimer);
    sampler_->Stop();
    background_.Stop();
    hide();
}

void TrendsWindow::PlaceOnScreen() {
    // A remembered place wins; the rest is for when none could be restored.
    if (RestoreFrame(QLatin1String(kRememberedName), *this)) return;
    const QScreen* screen = this->screen();
    if (screen == nullptr) return;
    // Its own size where the screen has room for it, else the room there is; centred.
    const QRect room = screen->availableGeometry();
    const QMargins margins = FrameMarginsOf(*this);
    const QSize most = room.size().shrunkBy(margins);
    // The preferred size is cut to the room, then raised to the minimum hint as far as the room
    // allows. With 1000 x 600 free, 1100 x 640 becomes 1000 x 600, and a hint 1050 wide is itself
    // cut to 1000.
    resize(kPreferredSize.boundedTo(most).expandedTo(minimumSizeHint().boundedTo(most)));
    QRect frame(QPoint(0, 0), size().grownBy(margins));
    // A frame still larger than the room would centre past its edges: 1040 over a room of 1000
    // starting at 0 gives a left of about -20, which the maximum below brings back to 0.
    frame.moveCenter(room.center());
    // Before it is shown a window's position is that of its frame.
    move(std::max(frame.left(), room.left()), std::max(frame.top(), room.top()));
}

void TrendsWindow::setVisible(bool visible) {
    if (visible && shuttingDown_) return;
    // Placed before the base call, so the window first appears where it belongs instead of jumping
    // there.
    if (visible && !started_) PlaceOnScreen();
    QWidget::setVisible(visible);
    // started_ stays set, so hiding and showing again neither moves the window nor starts the
    // timer anew. Hiding does not stop the timer; sampling goes on until Shutdown or destruction.
    if (visible && !started_) {
        started_ = true;
        // The first sample at once, then one a second.
        sampler_->Tick();
        timers_->Start(kSampleTimer, kSampleMs);
        Redraw();
    }
}

// Samples put in through AddSample may be stamped ahead of the clock; taking the later time keeps
// them inside the live view.
std::int64_t TrendsWindow::LiveEndNs() const { return std::max(sampler_->NowNs(), sampler_->LastTickNs()); }

std::int64_t TrendsWindow::ViewToNs() const {
    if (!following_) return pausedFromNs_ + spanNs_;
    return LiveEndNs();
}

// The store and the tracks can begin at different times, and the store stays empty when the offset
// cannot be read, so the earliest start among them all counts. Nothing recorded gives nullopt.
std::optional<std::int64_t> TrendsWindow::OldestNs() const {
    std::optional<std::int64_t> oldest;
    auto take = [&oldest](std::int64_t t) { oldest = oldest ? std::min(*oldest, t) : t; };
    if (!sampler_->Store().Empty()) take(sampler_->Store().TimeAt(0));
    for (const StateTrack* track : {&sampler_->PortStates(), &sampler_->StepsRemoved(), &sampler_->BoardStates()})
        if (!track->Empty()) take(track->Runs().front().fromNs);
    return oldest;
}

// Keeps a paused view near the data: it may not end after live time, nor start more than half a
// span before the oldest entry. With span 100, oldest 1000 and live end 2000, the start is held to
// 950..1900. With live end 1040 the bounds would cross (950 and 940), which std::clamp does not
// allow, so the view simply ends at live time.
std::int64_t TrendsWindow::LimitViewStart(std::int64_t fromNs, std::int64_t spanNs, std::optional<std::int64_t> oldestNs,
                                          std::int64_t liveEndNs) {
    const std::int64_t latest = liveEndNs - spanNs;
    if (!oldestNs) return latest;
    const std::int64_t earliest = *oldestNs - spanNs / 2;
    if (earliest >= latest) return latest;
    return std::clamp(fromNs, earliest, latest);
}

std::int64_t TrendsWindow::ViewFromNs() const { return ViewToNs() - spanNs_; }

void TrendsWindow::PlaceView(std::int64_t fromNs, std::int64_t spanNs) {
    // When the width is changed by the limits, the difference is split over both sides. A request
    // for 4 s from 100 s becomes 10 s from 97 s, and the middle stays at 102 s.
    spanNs_ = std::clamp(spanNs, kMinSpanNs, kMaxSpanNs);
    // A narrower span than asked keeps the same middle.
    pausedFromNs_ = LimitViewStart(fromNs + (spanNs - spanNs_) / 2, spanNs_, OldestNs(), LiveEndNs());
    // Placing a view by hand pauses it, since a following view would move on with the next sample.
    // The button is only brought into line, with its signal held back.
    if (following_) {
        following_ = false;
        const QSignalBlocker block(pause_);
        pause_->setChecked(true);
    }
    Redraw();
    RequestStatistics();
}

void TrendsWindow::SetPaused(bool paused) {
    if (paused == !following_) return;
    if (paused) {
        // Has to be read while following_ is still true; afterwards ViewFromNs would just return
        // the old pausedFromNs_.
        pausedFromNs_ = ViewFromNs();
        following_ = false;
    } else {
        following_ = true;
    }
    {
        const QSignalBlocker block(pause_);
        pause_->setChecked(paused);
    }
    Redraw();
    RequestStatistics();
}

void TrendsWindow::Zoom(double factor, std::int64_t aroundNs) {
    const std::int64_t from = ViewFromNs();
    // Limited here as well as in PlaceView, because the start below has to be worked out from the
    // final width. Otherwise PlaceView would correct the width around the middle and aroundNs
    // would slip from its place.
    const std::int64_t span = std::clamp(static_cast<std::int64_t>(static_cast<double>(spanNs_) * factor), kMinSpanNs,
                                         kMaxSpanNs);
    // aroundNs keeps its relative place in the view. For a view of 0 to 100 s, factor 0.5 and 25
    // s, the share is 0.25 and the new view runs from 12.5 to 62.5 s, with 25 s still a quarter of
    // the way in.
    const double share = spanNs_ > 0 ? static_cast<double>(aroundNs - from) / static_cast<double>(spanNs_) : 1.0;
    PlaceView(aroundNs - static_cast<std::int64_t>(share * static_cast<double>(span)), span);
}

// The buttons have no time to zoom around. A paused view zooms around its middle; a following one
// changes only its width and keeps following, unlike Zoom, which pauses through PlaceView.
void TrendsWindow::ZoomSpan(double factor) {
    if (!following_) {
        Zoom(factor, ViewFromNs() + spanNs_ / 2);
        return;
    }
    spanNs_ = std::clamp(static_cast<std::int64_t>(static_cast<double>(spanNs_) * factor), kMinSpanNs, kMaxSpanNs);
    Redraw();
    RequestStatistics();
}

// Pauses a following view, even when the limits then leave it at the live end.
void TrendsWindow::Pan(std::int64_t byNs) { PlaceView(ViewFromNs() + byNs, spanNs_); }

void TrendsWindow::SetSpanSeconds(std::int64_t seconds) {
    // A span that is not in the list leaves the box as it is and still takes effect below.
    if (const int i = span_->findData(QVariant::fromValue<qlonglong>(seconds)); i >= 0) {
        const QSignalBlocker block(span_);
        span_->setCurrentIndex(i);
    }
    if (following_) {
        spanNs_ = std::clamp(seconds * kNs, kMinSpanNs, kMaxSpanNs);
        Redraw();
        RequestStatistics();
    } else {
        // A paused view keeps its end where it is.
        const std::int64_t to = ViewToNs();
        // With the end at 600 s, a span of 300 s starts at 300 s. The end can still shift when
        // PlaceView's limits apply.
        PlaceView(to - seconds * kNs, seconds * kNs);
    }
}

void TrendsWindow::SetAutoscale(bool on) {
    autoscaleOn_ = on;
    {
        const QSignalBlocker block(autoscale_);
        autoscale_->setChecked(on);
    }
    // The span is unchanged, so the statistics still hold and are not asked for again.
    Redraw();
}

void TrendsWindow::SetCursorTime(std::int64_t timeNs) {
    cursorNs_ = timeNs;
    for (TrendChart* c : {offsetChart_, delayChart_}) c->SetCursorTime(timeNs);
    for (StateStrip* s : {portStrip_, stepsStrip_, boardStrip_}) s->SetCursorTime(timeNs);
    UpdateReadout();
}

void TrendsWindow::UpdateReadout() {
    // A negative time stands for no cursor; Redraw relies on the same rule.
    if (cursorNs_ < 0) {
        readout_->clear();
        return;
    }
    QStringList parts{UtcText(cursorNs_) + QStringLiteral(" UTC")};
    const trend::TrendStore& store = sampler_->Store();
    if (sampler_->HasOffsetAndDelay() && !store.Empty()) {
        // The sample nearest the cursor, if it is within a few sample intervals of it.
        const trend::IndexRange after = store.Span(cursorNs_, store.TimeAt(store.Size() - 1));
        // The nearest sample is the first one from the cursor on or the one just before it, so
        // there is no need to search them all. On a tie the later one stays, because it is
        // considered first and only a smaller distance replaces it.
        std::optional<std::size_t> best;
        auto consider = [&](std::size_t i) {
            if (!best || std::llabs(store.TimeAt(i) - cursorNs_) < std::llabs(store.TimeAt(*best) - cursorNs_)) best = i;
        };
        if (!after.empty()) consider(after.begin);
        if (after.begin > 0) consider(after.begin - 1);
        if (after.empty() && store.Size() > 0) consider(store.Size() - 1);
        // The reach grows with the span: 3 s up to ten minutes, 18 s for an hour. Beyond it the
        // readout gives no values, so that a gap does not borrow those of a distant sample.
        const std::int64_t near = std::max<std::int64_t>(3 * kNs, spanNs_ / 200);
        if (best && std::llabs(store.TimeAt(*best) - cursorNs_) <= near) {
            const trend::Sample s = store.At(*best);
            parts << QStringLiteral("offset %1 ns").arg(Number(s.offsetNs))
                  << QStringLiteral("delay %1 ns").arg(Number(s.meanPathDelayNs))
                  << QStringLiteral("(sample at %1)").arg(UtcText(s.timeNs).mid(11));
        }
    }
    for (StateStrip* strip : {portStrip_, stepsStrip_, boardStrip_}) {
        // Strips hidden for lack of data would otherwise add empty talk to the readout.
        if (!strip->isVisible()) continue;
        const QString text = strip->TextAt(cursorNs_);
        if (!text.isEmpty()) parts << strip->Title().toLower() + QStringLiteral(" ") + text;
    }
    // The event nearest the cursor within a few pixels' worth of time.
    const std::int64_t slack = std::max<std::int64_t>(kNs, spanNs_ / 150);
    for (const TrendEvent& e : sampler_->Events())
        if (std::llabs(e.timeNs - cursorNs_) <= slack) parts << QString::fromStdString(e.text);
    readout_->setText(parts.join(QStringLiteral("   ")));
}

void TrendsWindow::Redraw() {
    // Asked once, so that charts, marks and strips share the same edges; live time moves between
    // two calls.
    const std::int64_t to = ViewToNs();
    const std::int64_t from = to - spanNs_;
    const trend::TrendStore& store = sampler_->Store();
    std::vector<TimeMark> marks;
    for (const TrendEvent& e : sampler_->Events())
        if (e.timeNs >= from && e.timeNs <= to)
            marks.push_back({e.timeNs, EventColour(e.kind), QString::fromStdString(e.text)});
    QRectF plot;
    if (sampler_->HasOffsetAndDelay()) {
        offsetChart_->Show(store, trend::Field::Offset, from, to, autoscaleOn_);
        delayChart_->Show(store, trend::Field::MeanPathDelay, from, to, autoscaleOn_);
        offsetChart_->SetMarks(marks);
        delayChart_->SetMarks(marks);
        // Taken after Show, so that the strips line up with the plot as it now stands.
        plot = offsetChart_->PlotArea();
    } else {
        // No plot to line up with: the strips take the width less a margin for their names.
        plot = QRectF(110, 0, std::max(10, portStrip_->width() - 120), 1);
    }
    portStrip_->Show(&sampler_->PortStates(), from, to, plot.left(), plot.right());
    stepsStrip_->Show(&sampler_->StepsRemoved(), from, to, plot.left(), plot.right());
    boardStrip_->Show(&sampler_->BoardStates(), from, to, plot.left(), plot.right());
    // The label is shared with the export. Only the text set here is cleared again, so an export's
    // result outlasts the redraws while the connection is up.
    if (sampler_->Lost())
        status_->setText(QStringLiteral("Connection lost: no samples"));
    else if (status_->text().startsWith(QStringLiteral("Connection lost")))
        status_->clear();
    if (cursorNs_ >= 0) UpdateReadout();
}

void TrendsWindow::OnSample() {
    if (shuttingDown_) return;
    // A paused view holds what it shows; the samples go on into the store.
    if (!following_) return;
    Redraw();
    // Until a first result is in, each sample asks; later one in kStatsEverySamples does. The
    // count goes back to zero only when a calculation starts, whoever asked for it.
    if (++samplesSinceStats_ >= kStatsEverySamples || !stats_) RequestStatistics();
}

void TrendsWindow::RequestStatistics() {
    if (shuttingDown_ || !sampler_->HasOffsetAndDelay()) return;
    // One calculation runs at a time. However many requests arrive meanwhile, they leave a single
    // flag, and the one run that follows takes the view as it is by then.
    if (statsBusy_) {
        statsAgain_ = true;
        return;
    }
    statsBusy_ = true;
    statsAgain_ = false;
    samplesSinceStats_ = 0;
    // The span is copied before the job is posted, because the store keeps growing with each
    // sample while the background thread works.
    const std::int64_t to = ViewToNs();
    const trend::TrendStore& store = sampler_->Store();
    // The copy is a few MB at most and quick; the statistics take long enough to need a thread.
    auto span = std::make_shared<trend::SeriesCopy>(store.CopySpan(store.Span(to - spanNs_, to)));
    background_.Post(
        this, [span] { return trend::AnalyzeSpan(*span); },
        [this](const trend::SpanStatistics& s) {
            // Cleared before the repeat below; otherwise RequestStatistics would only set
            // statsAgain_ once more and nothing would run.
            statsBusy_ = false;
            ShowStatistics(s);
            if (statsAgain_) RequestStatistics();
        });
}

void TrendsWindow::ShowStatistics(const trend::SpanStatistics& s) {
    stats_ = s;
    // The order of the rows here, and of the values in the loop, has to match the table's header
    // labels.
    const trend::Summary* rows[] = {&s.offset, &s.meanPathDelay};
    for (int r = 0; r < 2; ++r) {
        const trend::Summary& m = *rows[r];
        const double values[] = {m.min, m.max, m.mean, m.stdDev, m.rms};
        for (int c = 0; c < 5; ++c)
            statsTable_->item(r, c)->setText(m.count == 0 ? QStringLiteral("-") : Number(values[c]));
    }
    if (s.count == 0)
        statsNote_->setText(QStringLiteral("Statistics of the span shown: no samples"));
    else
        statsNote_->setText(QStringLiteral("Statistics of the span shown: %1 samples, %2 to %3 UTC")
                                .arg(s.count)
                                .arg(UtcText(s.firstNs), UtcText(s.lastNs).mid(11)));
    if (stability_ == nullptr) {
        stability_ = new StabilityChart(this);
        // Picks up a limit the user switched on before the chart existed.
        if (limitOn_->isChecked()) stability_->SetLimit(limit_->value());
        // replaceWidget hands back the old layout item, which the caller owns; the slot widget is
        // separate from it and is deleted on its own.
        delete side_->replaceWidget(stabilitySlot_, stability_);
        delete stabilitySlot_;
        stabilitySlot_ = nullptr;
    }
    stability_->Show(s.stability);
    emit statisticsShown();
}

void TrendsWindow::ExportCsv() {
    if (shuttingDown_) return;
    // Fixed before the dialog opens, since a following view moves on while the user picks a name.
    const std::int64_t to = ViewToNs();
    const std::int64_t from = to - spanNs_;
    FileDialogOptions options;
    // Named after the start of the view in UTC, to the second.
    options.proposedName = QStringLiteral("trend-%1.csv")
                               .arg(QDateTime::fromMSecsSinceEpoch(from / 1'000'000, Qt::UTC)
                                        .toString(QStringLiteral("yyyyMMdd-HHmmss")));
    options.filterPairs = QStringLiteral("Trend recordings (*.csv)|*.csv|All files (*.*)|*.*||");
    options.save = true;
    options.confirmOverwrite = true;
    const std::optional<QString> path = RunFileDialog(*seams_.runner, this, options);
    // The window can be shut down while the dialog is open, so the flag is looked at again.
    if (!path || shuttingDown_) return;
    // What is shown is what goes: the span as it stood when the user asked.
    const trend::TrendStore& store = sampler_->Store();
    auto span = std::make_shared<trend::SeriesCopy>(store.CopySpan(store.Span(from, to)));
    status_->setText(QStringLiteral("Exporting %1 samples...").arg(span->size()));
    const std::string file = path->toStdString();
    // The job gets its own copies of the samples and the file name. The callback runs after this
    // function has returned, so it holds the path by value, and the span for its sample count.
    background_.Post(
        this,
        [span, file] {
            std::string error;
            const bool ok = trend::WriteCsvFile(file, *span, error);
            return std::make_pair(ok, error);
        },
        [this, span, shown = *path](const std::pair<bool, std::string>& result) {
            if (result.first) {
                status_->setText(QStringLiteral("Exported %1 samples to %2").arg(span->size()).arg(QFileInfo(shown).fileName()));
            } else {
                status_->setText(QStringLiteral("Export failed"));
                seams_.notifier->Notify("Cannot export the trend to " + shown.toStdString() + ": " + result.second,
                                        NoticeIcon::Error);
            }
            // Emitted for success and failure alike, with the outcome as second argument.
            emit exported(shown, result.first);
        });
}

void TrendsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The plots have their new width only once the layout ran; columns follow it.
    if (started_) Redraw();
    // The sizes set by the constructor and PlaceOnScreen come before the window is visible and are
    // not remembered as the user's choice.
    if (isVisible()) RememberFrame(QLatin1String(kRememberedName), *this);
}

void TrendsWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) RememberFrame(QLatin1String(kRememberedName), *this);
}

}  // namespace lumetra::ui
