// SPDX-License-Identifier: MIT
// The desktop program as lumetra starts it, on a real display under a window manager, checking
// from the widgets' own geometry what a person would see: once both windows are placed, the
// board viewer is wholly on the screen with its page whole and covers no command button, no
// value and not the status line of the main window (where they show; what the main window
// scrolls out of its view is reached by scrolling there); then the Trends window opens with
// its frame on the screen. Prints the sizes found; exits 1 on any fault. Run by wm_fit_test.sh.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "board_viewer.h"
#include "dialog_units.h"
#include "lumetra_app.h"
#include "main_window.h"
#include "notifier.h"
#include "trends_window.h"
#include "value_field.h"
#include "viewer_placement.h"

using lumetra::ui::MainWindow;

namespace {

int failures = 0;
bool arranged = false;  // the viewer's arranger placed both windows with their real frames

void Fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

std::string Text(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// Waits, events going on, until `done` holds for a second on end (the windows have stopped
// moving), at most `seconds` long.
template <typename Done>
bool Settle(Done done, int seconds) {
    QElapsedTimer total, steady;
    total.start();
    bool was = false;
    while (total.elapsed() < seconds * 1000) {
        QTest::qWait(100);
        const bool now = done();
        if (now && !was) steady.start();
        was = now;
        if (now && steady.elapsed() >= 1000) return true;
    }
    return false;
}

// The part of `w` that shows on the screen: its rectangle clipped by every scroll area's view
// it lies in, in global coordinates.
QRect ShownPart(const QWidget& w) {
    QRect r(w.mapToGlobal(QPoint(0, 0)), w.size());
    for (const QWidget* p = w.parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (const auto* area = qobject_cast<const QScrollArea*>(p)) {
            const QWidget* view = area->viewport();
            r &= QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
        }
        if (p->isWindow()) break;
    }
    return r;
}

void CheckViewerCoversNothing(MainWindow& window) {
    lumetra::ui::BoardViewer& viewer = *window.Viewer();
    const QRect room = window.screen()->availableGeometry();
    const QRect mainFrame = window.frameGeometry();
    const QRect viewerFrame = viewer.frameGeometry();
    std::printf("screen %s: main frame %s (client %dx%d), viewer frame %s\n", Text(room).c_str(),
                Text(mainFrame).c_str(), window.width(), window.height(), Text(viewerFrame).c_str());
    if (!room.contains(mainFrame)) Fail("the main window's frame " + Text(mainFrame) + " is not on the screen");
    if (!room.contains(viewerFrame)) Fail("the viewer's frame " + Text(viewerFrame) + " is not on the screen");
    if (const auto* page = viewer.findChild<QWidget*>(QStringLiteral("viewerPage"));
        page && !ShownPart(*page).contains(QRect(page->mapToGlobal(QPoint(0, 0)), page->size())))
        Fail("the viewer's page does not show whole");

    // What the main window itself shows; the viewer, a window of its own, is its child too.
    const auto ownShown = [&window](const QWidget* w) { return w->window() == &window && w->isVisibleTo(&window); };
    std::vector<std::pair<QString, const QWidget*>> parts;
    for (const auto* v : window.findChildren<lumetra::ui::ValueField*>())
        if (ownShown(v)) parts.emplace_back(QStringLiteral("value ") + v->accessibleName(), v);
    for (const auto* b : window.findChildren<QAbstractButton*>())
        if (ownShown(b)) parts.emplace_back(QStringLiteral("button ") + b->text(), b);
    if (const auto* status = window.findChild<QWidget*>(QStringLiteral("statusLine")))
        parts.emplace_back(QStringLiteral("the status line"), status);
    int shown = 0;
    for (const auto& [name, w] : parts) {
        const QRect part = ShownPart(*w);
        if (part.isEmpty()) continue;  // scrolled out of the main window's view: reached there
        ++shown;
        if (part.intersects(viewerFrame))
            Fail("the viewer covers " + name.toStdString() + " at " + Text(part));
    }
    std::printf("%zu parts of the main window, %d of them in its view\n", parts.size(), shown);
    if (shown == 0) Fail("nothing of the main window shows");
}

void CheckTrends(MainWindow& window) {
    window.OpenTrends();
    lumetra::ui::TrendsWindow& trends = *window.Trends();
    QRect last;
    const bool settled = Settle(
        [&] {
            const QRect now = trends.frameGeometry();
            const bool same = lumetra::ui::HasReportedFrame(trends) && now == last;
            last = now;
            return same;
        },
        20);
    if (!settled) Fail("the Trends window was not framed, or kept moving");
    const QRect room = trends.screen()->availableGeometry();
    const QRect frame = trends.frameGeometry();
    std::printf("Trends frame %s (client %dx%d)\n", Text(frame).c_str(), trends.width(), trends.height());
    if (!room.contains(frame)) Fail("the Trends window's frame " + Text(frame) + " is not on the screen");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetra"));
    lumetra::ui::UiSeams seams = lumetra::ui::DefaultSeams();
    lumetra::StderrNotifier notices;
    seams.notifier = &notices;
    lumetra::ui::LumetraApp app(seams);
    app.SetChoice({});
    bool ran = false;
    app.SetWindowHook([&ran](MainWindow& window) {
        ran = true;
        QObject::connect(&window, &MainWindow::started, &window, [&window] {
            auto* arranger = window.Viewer()->findChild<lumetra::ui::WindowArranger*>();
            if (arranger != nullptr)
                QObject::connect(arranger, &lumetra::ui::WindowArranger::arranged, &window, [] { arranged = true; });
            // Once placed, and the frames have stopped moving.
            QTimer::singleShot(0, &window, [&window] {
                QRect lastMain, lastViewer;
                const bool settled = Settle(
                    [&] {
                        const QRect m = window.frameGeometry(), v = window.Viewer()->frameGeometry();
                        const bool same = arranged && m == lastMain && v == lastViewer;
                        lastMain = m;
                        lastViewer = v;
                        return same;
                    },
                    30);
                if (!settled) Fail("the windows were not placed, or kept moving");
                CheckViewerCoversNothing(window);
                CheckTrends(window);
                window.close();
            });
        });
    });
    app.InitInstance();
    if (!ran) Fail("the main window never ran");
    return failures == 0 ? 0 : 1;
}
