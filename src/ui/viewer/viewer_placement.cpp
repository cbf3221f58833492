// Placing the board viewer: fixed spots beside the main window first, then a search over
// positions aligned with the screen, the main window and the value boxes.
#include "viewer_placement.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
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

QPoint PlaceViewer(const ViewerPlacementInput& in) {
    const QSize size = in.viewerFrame;
    const QRect& main = in.mainFrame;
    const QRect& room = in.available;

    // Beside, then below or above: clear of the main window and wholly on the screen.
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

    // Over the main window: try positions lined up with the edges of the screen, the main
    // window, the grid and each value, and keep the one that hides the least. The hidden area
    // changes linearly between such positions, so the least of it is found at one of them.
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

    const QPoint beside = Clamp(spots[0], size, room);
    for (const QRect& b : in.buttons) {
        xs.push_back(b.right() + 1);
        xs.push_back(b.left() - size.width());
        ys.push_back(b.bottom() + 1);
        ys.push_back(b.top() - size.height());
    }
    using Score = std::tuple<long long, long long, long long, long long>;  // grid, values, buttons, distance
    Score best{std::numeric_limits<long long>::max(), 0, 0, 0};
    QPoint bestAt = beside;
    for (int x : xs) {
        for (int y : ys) {
            const QPoint at = Clamp({x, y}, size, room);
            const QRect r(at, size);
            long long hidden = 0, pressed = 0;
            for (const QRect& v : in.values) hidden += Area(r, v);
            for (const QRect& b : in.buttons) pressed += Area(r, b);
            const long long dx = at.x() - beside.x(), dy = at.y() - beside.y();
            const Score s{Area(r, in.keepClear), hidden, pressed, dx * dx + dy * dy};
            if (s < best) {
                best = s;
                bestAt = at;
            }
        }
    }
    return bestAt;
}

WindowPlaces PlaceWindows(const ViewerPlacementInput& in) {
    const QSize size = in.viewerFrame;
    const QRect& main = in.mainFrame;
    const QRect& room = in.available;
    const QPoint stay = PlaceViewer(in);
    const QRect stayRect(stay, size);
    const bool clearOfMain = !stayRect.intersects(main) && room.contains(stayRect);
    // Over the main window only where it hides nothing: no value, no command, not the grid.
    long long hidden = Area(stayRect, in.keepClear);
    for (const QRect& v : in.values) hidden += Area(stayRect, v);
    for (const QRect& b : in.buttons) hidden += Area(stayRect, b);
    if (clearOfMain || (hidden == 0 && room.contains(stayRect))) return {main.topLeft(), stay};

    // Everything inside the main window moves with it.
    const auto moved = [&in](QPoint to) {
        const QPoint by = to - in.mainFrame.topLeft();
        return std::make_pair(by, in.mainFrame.translated(by));
    };
    // Side by side, the pair centred across the screen.
    const int pairWidth = main.width() + kViewerGap + size.width();
    if (pairWidth <= room.width() && std::max(main.height(), size.height()) <= room.height()) {
        const int x = room.left() + (room.width() - pairWidth) / 2;
        const QPoint to = Clamp({x, main.top()}, main.size(), room);
        const QRect m = moved(to).second;
        return {to, Clamp({m.right() + 1 + kViewerGap, m.top()}, size, room)};
    }
    // One above the other, the pair centred down the screen.
    const int pairHeight = main.height() + kViewerGap + size.height();
    if (pairHeight <= room.height() && std::max(main.width(), size.width()) <= room.width()) {
        const int y = room.top() + (room.height() - pairHeight) / 2;
        const QPoint to = Clamp({main.left(), y}, main.size(), room);
        const QRect m = moved(to).second;
        return {to, Clamp({m.left(), m.bottom() + 1 + kViewerGap}, size, room)};
    }
    // The main window at the top, the viewer below it with at least its upper third on the
    // screen.
    const QPoint top = Clamp({main.left(), room.top()}, main.size(), room);
    const QRect m = moved(top).second;
    const QPoint below(Clamp({m.left(), 0}, size, room).x(), m.bottom() + 1 + kViewerGap);
    if (below.y() + size.height() / 3 <= room.bottom() + 1) return {top, below};
    return {main.topLeft(), stay};
}

}  // namespace lumetra::ui

#include <QAbstractButton>
#include <QScreen>
#include <QWidget>

#include "control_id.h"
#include "value_field.h"

namespace lumetra::ui {

namespace {

QRect GlobalRect(const QWidget& w) { return {w.mapToGlobal(QPoint(0, 0)), w.size()}; }

}  // namespace

WindowPlaces WindowPositions(const QWidget& main, const QWidget& viewer) {
    std::vector<QRect> values, buttons;
    for (const ValueField* field : main.findChildren<ValueField*>())
        if (field->isVisible() && field->window() == &main) values.push_back(GlobalRect(*field));
    // The commands, "Single Refresh" above all, stay in reach where the screen allows.
    for (const QAbstractButton* button : main.findChildren<QAbstractButton*>())
        if (button->isVisible() && button->window() == &main) buttons.push_back(GlobalRect(*button));
    QRect grid;
    if (const QWidget* g = FindControl(&main, 1114); g && g->isVisible()) grid = GlobalRect(*g);
    const QScreen* screen = main.screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(main.frameGeometry());
    return PlaceWindows({main.frameGeometry(), grid, values, viewer.frameGeometry().size(), available, buttons});
}

}  // namespace lumetra::ui
