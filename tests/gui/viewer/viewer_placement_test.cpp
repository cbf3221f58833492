// SPDX-License-Identifier: MIT
// Where the board viewer goes for screens and main windows of several sizes.
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <vector>

#include "remembered_geometry.h"
#include "viewer_placement.h"

using lumetra::ui::PlaceViewer;
using lumetra::ui::PlaceWindows;

namespace {

// A main window laid out like the real one: the grid in a strip at its right edge, value
// fields in four columns to its left.
struct MainFrame {
    QRect frame;
    QRect grid;
    std::vector<QRect> values;
};

MainFrame Main(QRect frame, bool valuesEverywhere = false) {
    MainFrame m{frame, {}, {}};
    const int gridWidth = frame.width() * 138 / 802;
    m.grid = QRect(frame.right() - gridWidth - 4, frame.top() + 30, gridWidth, frame.height() - 40);
    const int column = (m.grid.left() - frame.left()) / 4;
    const int rows = valuesEverywhere ? (frame.height() - 50) / 18 : 8;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < rows; ++r)
            m.values.push_back(QRect(frame.left() + c * column + column / 2, frame.top() + 40 + r * 18,
                                     column / 2 - 8, 14));
    // The first column's buttons and the hidden groups leave the lower left corner without values.
    return m;
}

long long Hidden(const QRect& viewer, const std::vector<QRect>& values) {
    long long n = 0;
    for (const QRect& v : values) {
        const QRect i = viewer.intersected(v);
        if (!i.isEmpty()) n += static_cast<long long>(i.width()) * i.height();
    }
    return n;
}

}  // namespace

class ViewerPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void mainWindowMovesToMakeRoom_data();
    void mainWindowMovesToMakeRoom();
    void screenTooSmallForBoth_data();
    void screenTooSmallForBoth();
    void rememberedOnlyWhereItFits_data();
    void rememberedOnlyWhereItFits();
};

void ViewerPlacementTest::rememberedOnlyWhereItFits_data() {
    QTest::addColumn<QRect>("saved");  // relative to the screen's available room
    QTest::addColumn<bool>("given");
    QTest::newRow("inside") << QRect(10, 20, 300, 200) << true;
    QTest::newRow("filling the room") << QRect(0, 0, 0, 0) << true;  // the room itself
    QTest::newRow("past the right edge") << QRect(-1, 20, 300, 200) << false;
    QTest::newRow("above the top") << QRect(10, -5, 300, 200) << false;
    QTest::newRow("larger than the room") << QRect(0, 0, 5000, 5000) << false;
}

void ViewerPlacementTest::rememberedOnlyWhereItFits() {
    QFETCH(QRect, saved);
    QFETCH(bool, given);
    QStandardPaths::setTestModeEnabled(true);
    const QScreen& screen = *QGuiApplication::primaryScreen();
    const QRect room = screen.availableGeometry();
    QRect frame = saved.translated(room.topLeft());
    if (saved.isNull()) frame = room;
    // A negative left stands for a frame reaching one pixel past the room's right edge.
    if (saved.left() < 0) frame.moveLeft(room.right() + 2 - saved.width());
    QSettings(QStringLiteral("Lumetra"), QStringLiteral("lumetra"))
        .setValue(QStringLiteral("windows/%1/probe").arg(lumetra::ui::ScreenKey(screen)), frame);
    const std::optional<QRect> back = lumetra::ui::RememberedFrame(QStringLiteral("probe"), screen);
    QCOMPARE(back.has_value(), given);
    if (given) QCOMPARE(*back, frame);
    // Nothing for a window of another name.
    QVERIFY(!lumetra::ui::RememberedFrame(QStringLiteral("other"), screen));
}

void ViewerPlacementTest::screenTooSmallForBoth_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("mainClient");  // where the main window's client area was put
    QTest::addColumn<QMargins>("frame");    // the frame the window manager adds to both
    QTest::addColumn<QSize>("viewerClient");
    // beside: the main window narrower, its page scrolling left of the viewer; below: lower,
    // the viewer under it; over: too little would be left of it, the viewer goes over it.
    QTest::addColumn<QString>("where");

    const QMargins openbox(1, 20, 1, 5), thick(4, 28, 4, 4), none;
    // The main window's client area at y=0, its title bar above the screen, as a placement
    // that ignored the frame left it.
    QTest::newRow("1366x768, title bar above the screen")
        << QRect(0, 0, 1366, 740) << QRect(55, 0, 1237, 524) << openbox << QSize(339, 348) << "beside";
    QTest::newRow("1366x768, centred")
        << QRect(0, 0, 1366, 740) << QRect(64, 110, 1237, 524) << openbox << QSize(339, 348) << "beside";
    QTest::newRow("1366x768, thick frames")
        << QRect(0, 0, 1366, 740) << QRect(60, 100, 1237, 524) << thick << QSize(339, 348) << "beside";
    QTest::newRow("1366x768 with a 144 dpi font, main window filling the screen")
        << QRect(0, 0, 911, 512) << QRect(1, 13, 909, 495) << QMargins(1, 13, 1, 3) << QSize(305, 313) << "beside";
    QTest::newRow("1920x1080 at scale 2")
        << QRect(0, 0, 960, 540) << QRect(1, 10, 958, 488) << QMargins(1, 10, 1, 3) << QSize(305, 313) << "beside";
    QTest::newRow("no frames, main window below the screen's bottom")
        << QRect(0, 0, 1366, 768) << QRect(100, 500, 1237, 524) << none << QSize(339, 348) << "beside";
    QTest::newRow("second screen to the left of the first")
        << QRect(-1366, 0, 1366, 740) << QRect(-1300, -20, 1237, 524) << openbox << QSize(339, 348) << "beside";
    QTest::newRow("tall narrow screen: one above the other")
        << QRect(0, 0, 1000, 1000) << QRect(0, 0, 990, 700) << openbox << QSize(600, 400) << "below";
    QTest::newRow("viewer too large to leave half the main window either way")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 790, 420) << openbox << QSize(500, 380) << "over";
}

void ViewerPlacementTest::screenTooSmallForBoth() {
    QFETCH(QRect, screen);
    QFETCH(QRect, mainClient);
    QFETCH(QMargins, frame);
    QFETCH(QSize, viewerClient);
    QFETCH(QString, where);
    const MainFrame m = Main(mainClient.marginsAdded(frame), true);
    const QSize viewer = viewerClient.grownBy(frame);
    constexpr int kBar = 15;
    lumetra::ui::ViewerPlacementInput in{m.frame, m.grid, m.values, viewer, screen};
    in.scrollBar = kBar;
    const lumetra::ui::WindowPlaces places = PlaceWindows(in);

    // Both frames wholly on the screen: the main window's title bar, and every control of the
    // viewer.
    const QRect mainAt(places.main, places.mainSize);
    const QRect viewerAt(places.viewer, viewer);
    QVERIFY2(screen.contains(mainAt), qPrintable(QStringLiteral("main %1,%2").arg(mainAt.x()).arg(mainAt.y())));
    QVERIFY2(screen.contains(viewerAt), qPrintable(QStringLiteral("viewer %1,%2").arg(viewerAt.x()).arg(viewerAt.y())));
    if (where != QLatin1String("over")) {
        // Apart, the main window's page scrolling in what it keeps: at least half of each way,
        // and a scroll bar's room more across where that fits.
        QVERIFY(!viewerAt.intersects(mainAt));
        QVERIFY(2 * mainAt.width() >= m.frame.width() && 2 * mainAt.height() >= m.frame.height());
        if (where == QLatin1String("beside")) {
            QVERIFY(mainAt.width() < m.frame.width());
            QCOMPARE(mainAt.height(), std::min(m.frame.height() + kBar, screen.height()));
            QVERIFY(viewerAt.left() > mainAt.right());
        } else {
            QVERIFY(mainAt.height() < m.frame.height());
            QCOMPARE(mainAt.width(), std::min(m.frame.width() + kBar, screen.width()));
            QVERIFY(viewerAt.top() > mainAt.bottom());
        }
        return;
    }
    // Over the main window, since nothing else leaves enough of it, but never over its grid,
    // and over no more of its values than any other spot on the screen would be.
    QCOMPARE(places.mainSize, m.frame.size());
    const QPoint by = places.main - m.frame.topLeft();
    const QRect grid = m.grid.translated(by);
    std::vector<QRect> values;
    for (const QRect& v : m.values) values.push_back(v.translated(by));
    QVERIFY(viewerAt.intersects(mainAt));
    QVERIFY(!viewerAt.intersects(grid));
    long long least = -1;
    for (int y = screen.top(); y + viewer.height() <= screen.bottom() + 1; y += 4) {
        for (int x = screen.left(); x + viewer.width() <= screen.right() + 1; x += 4) {
            const QRect r(QPoint(x, y), viewer);
            if (r.intersects(grid)) continue;
            const long long h = Hidden(r, values);
            if (least < 0 || h < least) least = h;
        }
    }
    QVERIFY(least >= 0);
    QVERIFY2(Hidden(viewerAt, values) <= least,
             qPrintable(QStringLiteral("hides %1, %2 possible").arg(Hidden(viewerAt, values)).arg(least)));
}

void ViewerPlacementTest::mainWindowMovesToMakeRoom_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("viewer");
    QTest::addColumn<QPoint>("mainAt");
    QTest::addColumn<QPoint>("viewerAt");

    // Values all over the main window: no spot over it is free of them.
    QTest::newRow("1920x1080, main window centred: the pair side by side")
        << QRect(0, 0, 1920, 1050) << QRect(217, 223, 1485, 604) << QSize(407, 460)
        << QPoint(10, 223) << QPoint(1503, 223);
    QTest::newRow("1280x1024, no room beside: one above the other")
        << QRect(0, 0, 1280, 1000) << QRect(20, 300, 1240, 520) << QSize(340, 360)
        << QPoint(20, 56) << QPoint(20, 584);
    QTest::newRow("main window already clear of the viewer's spot: nothing moves")
        << QRect(0, 0, 1920, 1050) << QRect(0, 0, 1485, 600) << QSize(407, 460)
        << QPoint(0, 0) << QPoint(1493, 0);
}

void ViewerPlacementTest::mainWindowMovesToMakeRoom() {
    QFETCH(QRect, screen);
    QFETCH(QRect, main);
    QFETCH(QSize, viewer);
    QFETCH(QPoint, mainAt);
    QFETCH(QPoint, viewerAt);
    const MainFrame m = Main(main, true);
    const lumetra::ui::WindowPlaces places = PlaceWindows({m.frame, m.grid, m.values, viewer, screen});
    QCOMPARE(places.main, mainAt);
    QCOMPARE(places.viewer, viewerAt);
    // Wherever they went, the viewer hides nothing of the main window, which stays on screen.
    const QRect movedMain(places.main, main.size());
    QVERIFY(screen.contains(movedMain));
    QVERIFY(!QRect(places.viewer, viewer).intersects(movedMain));
}

void ViewerPlacementTest::placement_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("viewer");
    QTest::addColumn<QString>("where");  // beside, left, below, above, over
    QTest::addColumn<QPoint>("expected");  // for the fixed spots; unused for "over"

    QTest::newRow("1920x1080: beside on the right")
        << QRect(0, 0, 1920, 1050) << QRect(0, 0, 1485, 600) << QSize(407, 460) << "beside"
        << QPoint(1493, 0);
    QTest::newRow("1920x1080, main window centred: beside, sliding up to stay on screen")
        << QRect(0, 0, 1920, 1050) << QRect(10, 700, 1485, 340) << QSize(407, 460) << "beside"
        << QPoint(1503, 590);
    QTest::newRow("main window at the right edge: left of it")
        << QRect(0, 0, 1920, 1050) << QRect(430, 0, 1485, 600) << QSize(407, 460) << "left"
        << QPoint(15, 0);
    QTest::newRow("1280x1024: below")
        << QRect(0, 0, 1280, 1000) << QRect(20, 0, 1240, 520) << QSize(340, 360) << "below"
        << QPoint(20, 528);
    QTest::newRow("main window low on a tall screen: above")
        << QRect(0, 0, 1280, 1000) << QRect(20, 480, 1240, 520) << QSize(340, 360) << "above"
        << QPoint(20, 112);
    QTest::newRow("1366x768: over the main window, off the grid")
        << QRect(0, 0, 1366, 740) << QRect(55, 92, 1237, 504) << QSize(339, 348) << "over"
        << QPoint();
    QTest::newRow("screen smaller than both windows")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 790, 420) << QSize(300, 330) << "over" << QPoint();
    QTest::newRow("second screen to the right of the first")
        << QRect(1920, 0, 1366, 740) << QRect(1930, 0, 1237, 504) << QSize(339, 348) << "over"
        << QPoint();
}

void ViewerPlacementTest::placement() {
    QFETCH(QRect, screen);
    QFETCH(QRect, main);
    QFETCH(QSize, viewer);
    QFETCH(QString, where);
    QFETCH(QPoint, expected);
    const MainFrame m = Main(main);
    const QPoint at = PlaceViewer({m.frame, m.grid, m.values, viewer, screen});
    const QRect placed(at, viewer);

    // Always wholly on the screen, since it fits there, and never over the grid.
    QVERIFY2(screen.contains(placed), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
    QVERIFY(!placed.intersects(m.grid));
    if (where != QLatin1String("over")) {
        QCOMPARE(at, expected);
        QVERIFY(!placed.intersects(m.frame));
        return;
    }
    // No spot clear of the main window exists here, so it covers part of it: as few values as
    // any other spot on the screen that leaves the grid clear.
    long long least = -1;
    for (int y = screen.top(); y + viewer.height() <= screen.bottom() + 1; y += 4) {
        for (int x = screen.left(); x + viewer.width() <= screen.right() + 1; x += 4) {
            const QRect r(QPoint(x, y), viewer);
            if (r.intersects(m.grid)) continue;
            const long long h = Hidden(r, m.values);
            if (least < 0 || h < least) least = h;
        }
    }
    QVERIFY(least >= 0);
    QVERIFY2(Hidden(placed, m.values) <= least,
             qPrintable(QStringLiteral("hides %1, %2 possible").arg(Hidden(placed, m.values)).arg(least)));
}

QTEST_MAIN(ViewerPlacementTest)
#include "viewer_placement_test.moc"
