// SPDX-License-Identifier: MIT
// Placing the board viewer: fixed spots beside the main window first, then a search over
// positions aligned with the screen, the main window and the value boxes.
#include "viewer_placement.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace lumetra::ui {

namespace {

long long Area(const QRect& a, const QRect& b) {
    const QRect i = a.intersected(b);
    return i.isEmpty() ? 0 : static_cast<long long>(i.width()) * i.height();
}

// `at` moved onto the screen along both axes as far as the size allows.
QPoint Clamp(QPoint at, QSize size, const QRect& room) {
    const int x = std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width()));
    const int y = std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height()));
    return {x, y};
}

void AddSpan(std::vector<int>& v, int lo, int hi, int size) {
    // A window of `size` ending at hi, and one starting at lo.
    v.push_back(lo);
    v.push_back(hi + 1 - size);
}

}  // namespace

namespace {

// What a spot of the viewer over the main window costs, in order: the grid hidden, the values
// hidden, the commands hidden, the distance from the spot right of the main window.
using Score = std::tuple<long long, long long, long long, long long>;

struct Spot {
    QPoint at;
    Score score;
};

// Beside, then below or above: clear of the main window and wholly on the screen; none when
// no such spot exists.
std::optional<QPoint> ClearSpot(const ViewerPlacementInput& in) {
    const QSize size = in.viewerFrame;
    const QRect& main = in.mainFrame;
    const QRect& room = in.available;
    const QPoint spots[] = {
        {main.right() + 1 + kViewerGap, main.top()},
        {main.left() - kViewerGap - size.width(), main.top()},
        {main.left(), main.bottom() + 1 + kViewerGap},
        {main.left(), main.top() - kViewerGap - size.height()},
    };
    for (std::size_t i = 0; i < std::size(spots); ++i) {
        // Beside: slide along the main window's side; below or above: along its top or bottom.
        QPoint at = spots[i];
        if (i < 2)
            at.setY(Clamp(at, size, room).y());
        else
            at.setX(Clamp(at, size, room).x());
        const QRect r(at, size);
        if (room.contains(r) && !r.intersects(main)) return at;
    }
    return std::nullopt;
}

// Over the main window: try positions lined up with the edges of the screen, the main
// window, the grid and each value, and keep the one that hides the least. The hidden area
// changes linearly between such positions, so the least of it is found at one of them.
Spot LeastHidden(const ViewerPlacementInput& in) {
    const QSize size = in.viewerFrame;
    const QRect& main = in.mainFrame;
    const QRect& room = in.available;
    std::vector<int> xs, ys;
    AddSpan(xs, room.left(), room.right(), size.width());
    AddSpan(ys, room.top(), room.bottom(), size.height());
    AddSpan(xs, main.left(), main.right(), size.width());
    AddSpan(ys, main.top(), main.bottom(), size.height());
    xs.push_back(main.right() + 1 + kViewerGap);
    ys.push_back(main.bottom() + 1 + kViewerGap);
    if (!in.keepClear.isEmpty()) {
        // Against the grid, and a gap away from it.
        for (int gap : {0, kViewerGap}) {
            xs.push_back(in.keepClear.left() - gap - size.width());
            xs.push_back(in.keepClear.right() + 1 + gap);
            ys.push_back(in.keepClear.top() - gap - size.height());
            ys.push_back(in.keepClear.bottom() + 1 + gap);
        }
    }
    for (const QRect& v : in.values) {
        AddSpan(xs, v.left(), v.right(), size.width());
        AddSpan(ys, v.top(), v.bottom(), size.height());
        // Just past a box, on either side.
        xs.push_back(v.right() + 1);
        xs.push_back(v.left() - size.width());
        ys.push_back(v.bottom() + 1);
        ys.push_back(v.top() - size.height());
    }
    for (const QRect& b : in.buttons) {
        xs.push_back(b.right() + 1);
        xs.push_back(b.left() - size.width());
        ys.push_back(b.bottom() + 1);
        ys.push_back(b.top() - size.height());
    }
    // Positions off the screen end up at its edge, so many coincide.
    for (int& x : xs) x = Clamp({x, room.top()}, size, room).x();
    for (int& y : ys) y = Clamp({room.left(), y}, size, room).y();
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    const QPoint beside = Clamp({main.right() + 1 + kViewerGap, main.top()}, size, room);
    Spot best{beside, {std::numeric_limits<long long>::max(), 0, 0, 0}};
    for (int x : xs) {
        for (int y : ys) {
            const QPoint at(x, y);
            const QRect r(at, size);
            long long hidden = 0, pressed = 0;
            for (const QRect& v : in.values) hidden += Area(r, v);
            for (const QRect& b : in.buttons) pressed += Area(r, b);
            const long long dx = at.x() - beside.x(), dy = at.y() - beside.y();
            const Score s{Area(r, in.keepClear), hidden, pressed, dx * dx + dy * dy};
            if (s < best.score) best = {at, s};
        }
    }
    return best;
}

// `in` with the main window's frame, and everything inside it, moved to `to`.
struct MovedInput {
    std::vector<QRect> values, buttons;
    ViewerPlacementInput in;
};

MovedInput MoveMain(const ViewerPlacementInput& given, QPoint to) {
    const QPoint by = to - given.mainFrame.topLeft();
    MovedInput m;
    for (const QRect& v : given.values) m.values.push_back(v.translated(by));
    for (const QRect& b : given.buttons) m.buttons.push_back(b.translated(by));
    m.in = {given.mainFrame.translated(by),
            given.keepClear.isEmpty() ? QRect() : given.keepClear.translated(by),
            m.values, given.viewerFrame, given.available, m.buttons, given.scrollBar};
    return m;
}

bool HidesNothing(const Score& s) { return std::get<0>(s) == 0 && std::get<1>(s) == 0 && std::get<2>(s) == 0; }

// The main window's page scrolling beside the viewer: the main window made narrower so that
// both stand side by side, or lower so that they stand one above the other, whichever shows
// more of its page. None where the viewer does not fit the screen or the main window would
// keep less than half of its width (or height).
std::optional<WindowPlaces> BesideScrollingPage(const ViewerPlacementInput& in) {
    const QSize viewer = in.viewerFrame;
    const QSize main = in.mainFrame.size();
    const QRect& room = in.available;
    if (viewer.width() > room.width() || viewer.height() > room.height()) return std::nullopt;
    const auto shown = [main](QSize s) {
        return static_cast<long long>(std::min(s.width(), main.width())) * std::min(s.height(), main.height());
    };
    std::optional<WindowPlaces> best;
    long long bestShown = 0;
    // Side by side: the page cut on the right gets a scroll bar along its foot.
    const QSize narrow(room.width() - kViewerGap - viewer.width(),
                       std::min(main.height() + in.scrollBar, room.height()));
    if (narrow.width() >= main.width() / 2) {
        const QPoint at = Clamp({room.left(), in.mainFrame.top()}, narrow, room);
        best = WindowPlaces{at, Clamp({at.x() + narrow.width() + kViewerGap, at.y()}, viewer, room), narrow};
        bestShown = shown(narrow);
    }
    // One above the other: the page cut at its foot gets a scroll bar on its right.
    const QSize low(std::min(main.width() + in.scrollBar, room.width()),
                    room.height() - kViewerGap - viewer.height());
    if (low.height() >= main.height() / 2 && shown(low) > bestShown) {
        const QPoint at = Clamp({in.mainFrame.left(), room.top()}, low, room);
        best = WindowPlaces{at, Clamp({at.x(), at.y() + low.height() + kViewerGap}, viewer, room), low};
    }
    return best;
}

}  // namespace

bool ViewerHidesNothing(const ViewerPlacementInput& in, const QRect& viewer) {
    if (!in.available.contains(viewer)) return false;
    const auto covered = [&viewer](std::span<const QRect> parts) {
        return std::any_of(parts.begin(), parts.end(), [&viewer](const QRect& r) { return viewer.intersects(r); });
    };
    return !viewer.intersects(in.keepClear) && !covered(in.values) && !covered(in.buttons);
}

QPoint PlaceViewer(const ViewerPlacementInput& in) {
    if (const auto clear = ClearSpot(in)) return *clear;
    return LeastHidden(in).at;
}

WindowPlaces PlaceWindows(const ViewerPlacementInput& given) {
    const QSize size = given.viewerFrame;
    const QRect& room = given.available;
    // The main window's frame on the screen first, its title bar above all; everything inside
    // it moves with it.
    const QPoint mainAt = Clamp(given.mainFrame.topLeft(), given.mainFrame.size(), room);
    const MovedInput moved = MoveMain(given, mainAt);
    const ViewerPlacementInput& in = moved.in;
    const QRect& main = in.mainFrame;

    const QSize mainSize = main.size();
    if (const auto clear = ClearSpot(in)) return {mainAt, *clear, mainSize};
    const Spot over = LeastHidden(in);
    // Over the main window only where it hides nothing: no value, no command, not the grid.
    if (HidesNothing(over.score)) return {mainAt, over.at, mainSize};

    // Side by side, the pair centred across the screen.
    const int pairWidth = main.width() + kViewerGap + size.width();
    if (pairWidth <= room.width() && std::max(main.height(), size.height()) <= room.height()) {
        const int x = room.left() + (room.width() - pairWidth) / 2;
        const QPoint to = Clamp({x, main.top()}, main.size(), room);
        const QRect m(to, main.size());
        return {to, Clamp({m.right() + 1 + kViewerGap, m.top()}, size, room), mainSize};
    }
    // One above the other, the pair centred down the screen.
    const int pairHeight = main.height() + kViewerGap + size.height();
    if (pairHeight <= room.height() && std::max(main.width(), size.width()) <= room.width()) {
        const int y = room.top() + (room.height() - pairHeight) / 2;
        const QPoint to = Clamp({main.left(), y}, main.size(), room);
        const QRect m(to, main.size());
        return {to, Clamp({m.left(), m.bottom() + 1 + kViewerGap}, size, room), mainSize};
    }
    if (const auto scrolling = BesideScrollingPage(in)) return *scrolling;
    // The screen cannot hold both: the viewer stays wholly on it, so that every control of it
    // can be reached, over the part of the main window where it hides the least (never the grid
    // where avoidable). The main window may go to an edge or corner of the screen where that
    // leaves more of it free; the page of the main window scrolls beneath the viewer.
    const QSize m = main.size();
    const int left = room.left(), right = room.right() + 1 - m.width();
    const int top = room.top(), bottom = room.bottom() + 1 - m.height();
    const QPoint candidates[] = {{left, top},        {right, top},      {mainAt.x(), top},
                                 {left, bottom},     {right, bottom},   {mainAt.x(), bottom},
                                 {left, mainAt.y()}, {right, mainAt.y()}};
    WindowPlaces best{mainAt, over.at, mainSize};
    auto bestScore = std::make_tuple(std::get<0>(over.score), std::get<1>(over.score), std::get<2>(over.score));
    for (QPoint c : candidates) {
        const QPoint to = Clamp(c, m, room);
        const Spot s = LeastHidden(MoveMain(given, to).in);
        const auto score = std::make_tuple(std::get<0>(s.score), std::get<1>(s.score), std::get<2>(s.score));
        if (score < bestScore) {
            bestScore = score;
            best = {to, s.at, mainSize};
        }
    }
    return best;
}

}  // namespace lumetra::ui

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include "control_id.h"
#include "control_ids.h"
#include "dialog_units.h"
#include "remembered_geometry.h"
#include "value_field.h"

namespace lumetra::ui {

namespace {

// The frame of `window` as it is, or would be at `clientAt`, with `margins` around it.
QRect FrameRect(QPoint clientAt, QSize size, QMargins margins) {
    return QRect(clientAt, size).marginsAdded(margins);
}

}  // namespace

MainWindowParts PartsOf(const QWidget& main, QRect mainFrame, QMargins mainMargins) {
    // Parts of the main window in screen coordinates, for its client area at its frame's place.
    const QPoint client = mainFrame.topLeft() + QPoint(mainMargins.left(), mainMargins.top());
    const auto onScreen = [&main, client](const QWidget& w) {
        return QRect(w.mapTo(&main, QPoint(0, 0)) + client, w.size());
    };
    // Only what the window shows: the hidden controls of a mode do not count.
    const auto shown = [&main](const QWidget& w) { return w.window() == &main && w.isVisibleTo(&main); };
    MainWindowParts parts;
    for (const ValueField* field : main.findChildren<ValueField*>())
        if (shown(*field)) parts.values.push_back(onScreen(*field));
    // The commands, "Single Refresh" above all, stay in reach where the screen allows.
    for (const QAbstractButton* button : main.findChildren<QAbstractButton*>())
        if (shown(*button)) parts.buttons.push_back(onScreen(*button));
    // The status line counts as a value: what it says about the connection must be read whole.
    if (const QWidget* status = main.findChild<QWidget*>(QStringLiteral("statusLine")); status && shown(*status))
        parts.values.push_back(onScreen(*status));
    if (const QWidget* g = FindControl(&main, main_controls::kGrid); g && shown(*g)) parts.grid = onScreen(*g);
    return parts;
}

namespace {

int ScrollBarOf(const QWidget& window) {
    return window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
}

}  // namespace

WindowPlaces WindowPositions(const QWidget& main, QRect mainFrame, QMargins mainMargins,
                             const QWidget& viewer, QMargins viewerMargins, QRect available) {
    const MainWindowParts parts = PartsOf(main, mainFrame, mainMargins);
    const QSize viewerFrame = viewer.size().grownBy(viewerMargins);
    return PlaceWindows(
        {mainFrame, parts.grid, parts.values, viewerFrame, available, parts.buttons, ScrollBarOf(main)});
}

WindowArranger::WindowArranger(QWidget& main, QWidget& viewer)
    : QObject(&viewer), main_(main), viewer_(viewer) {}

QRect WindowArranger::Available() const {
    const QScreen* screen = main_.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), main_.size());
}

namespace {

constexpr const char* kMainName = "main";
constexpr const char* kViewerName = "viewer";

// Resizes `window` to a client size at which its page may scroll; as with FitWindowToRoom, the
// user can make it no larger than its whole page, or that size where it takes more.
void ResizeClient(QWidget& window, QSize size) {
    window.setMaximumSize(window.maximumSize().expandedTo(size));
    window.resize(size);
    window.setMaximumSize(window.sizeHint().expandedTo(window.size()));
}

}  // namespace

bool WindowArranger::Restore() {
    const QScreen* screen = main_.screen();
    if (screen == nullptr || main_.isVisible()) return false;
    const auto mainFrame = RememberedFrame(QLatin1String(kMainName), *screen);
    const auto viewerFrame = RememberedFrame(QLatin1String(kViewerName), *screen);
    if (!mainFrame || !viewerFrame) return false;
    const QMargins mainMargins = FrameMarginsOf(main_);
    const QMargins viewerMargins = FrameMarginsOf(viewer_);
    const QSize mainClient = mainFrame->marginsRemoved(mainMargins).size();
    const QSize viewerClient = viewerFrame->marginsRemoved(viewerMargins).size();
    const auto tooSmall = [](QSize client, const QWidget& w) {
        return client.width() < w.minimumSizeHint().width() || client.height() < w.minimumSizeHint().height();
    };
    if (tooSmall(mainClient, main_) || tooSmall(viewerClient, viewer_)) return false;
    ResizeClient(main_, mainClient);
    const MainWindowParts parts = PartsOf(main_, *mainFrame, mainMargins);
    const ViewerPlacementInput in{*mainFrame, parts.grid, parts.values, viewerFrame->size(), Available(), parts.buttons};
    if (!ViewerHidesNothing(in, *viewerFrame)) {
        FitWindowToRoom(main_, mainMargins, Available().size());
        return false;
    }
    ResizeClient(viewer_, viewerClient);
    main_.move(mainFrame->topLeft());
    viewer_.move(viewerFrame->topLeft());
    return true;
}

void WindowArranger::ArrangeBeforeShowing() {
    main_.installEventFilter(this);
    viewer_.installEventFilter(this);
    // Where the user left both windows on a screen like this one, if that still does.
    restored_ = Restore();
    if (restored_) return;

    const QRect room = Available();
    const QMargins mainMargins = FrameMarginsOf(main_);
    const QMargins viewerMargins = FrameMarginsOf(viewer_);
    FitWindowToRoom(viewer_, viewerMargins, room.size());
    // A main window not on the screen yet starts in the middle of it, as a window manager
    // would put it.
    QRect mainFrame = FrameRect(main_.geometry().topLeft(), main_.size(), mainMargins);
    if (!main_.isVisible()) mainFrame.moveCenter(room.center());
    const WindowPlaces places = WindowPositions(main_, mainFrame, mainMargins, viewer_, viewerMargins, room);
    if (places.mainSize != mainFrame.size()) ResizeClient(main_, places.mainSize.shrunkBy(mainMargins));
    // Frame positions: before the windows are on the screen the window manager takes them as
    // where the frames go.
    main_.move(places.main);
    viewer_.move(places.viewer);
}

bool WindowArranger::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Paint:
    case QEvent::WindowActivate:
        if (!framed_ && HasReportedFrame(main_) && HasReportedFrame(viewer_)) {
            framed_ = true;
            // Not from inside the event: the window's own handling of it comes first.
            QTimer::singleShot(0, this, &WindowArranger::ArrangeFramed);
        } else if (arranged_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            // The user moved or resized a window: that is where it goes next time.
            Remember();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool WindowArranger::StandingWell() const {
    const QRect mainFrame = main_.frameGeometry();
    if (!Available().contains(mainFrame)) return false;
    const MainWindowParts parts = PartsOf(main_, mainFrame, FrameMarginsOf(main_));
    const QRect viewerFrame = viewer_.frameGeometry();
    return ViewerHidesNothing({mainFrame, parts.grid, parts.values, viewerFrame.size(), Available(), parts.buttons},
                              viewerFrame);
}

void WindowArranger::Remember() const {
    if (!main_.isVisible() || !viewer_.isVisible()) return;
    RememberFrame(QLatin1String(kMainName), main_);
    RememberFrame(QLatin1String(kViewerName), viewer_);
}

void WindowArranger::ArrangeFramed() {
    if (!main_.isVisible() || !viewer_.isVisible()) return;
    // Restored places stay where the real frames still leave them on the screen and apart.
    if (!(restored_ && StandingWell())) {
        const QRect room = Available();
        const QMargins mainMargins = FrameMarginsOf(main_);
        const QMargins viewerMargins = FrameMarginsOf(viewer_);
        FitWindowToRoom(main_, mainMargins, room.size());
        FitWindowToRoom(viewer_, viewerMargins, room.size());
        const QRect mainFrame = FrameRect(main_.geometry().topLeft(), main_.size(), mainMargins);
        const WindowPlaces places =
            WindowPositions(main_, mainFrame, mainMargins, viewer_, viewerMargins, room);
        if (places.mainSize != mainFrame.size()) ResizeClient(main_, places.mainSize.shrunkBy(mainMargins));
        if (places.main != mainFrame.topLeft()) main_.move(places.main);
        const QPoint viewerAt = FrameRect(viewer_.geometry().topLeft(), viewer_.size(), viewerMargins).topLeft();
        if (places.viewer != viewerAt) viewer_.move(places.viewer);
    }
    arranged_ = true;
    emit arranged();
}

void ArrangeBesideMainWindow(QWidget& main, QWidget& viewer) {
    if (viewer.findChild<WindowArranger*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
    (new WindowArranger(main, viewer))->ArrangeBeforeShowing();
}

}  // namespace lumetra::ui
