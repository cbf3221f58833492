// SPDX-License-Identifier: MIT
// Closing the program while a command waits on the module: the windows go at once, queued work
// is dropped, and nothing is shown or written afterwards.
#include <QAbstractButton>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "board_viewer.h"
#include "close_box_watch.h"
#include "commands_harness.h"
#include "control_ids.h"
#include "field_ids.h"
#include "settings_editor.h"

using lumetra::ui::CloseBoxWatch;
using lumetra::ui::SettingsEditor;
using namespace lumetra::test;
using lumetra::GroupId;
using lumetra::ui::main_controls::kModifyUnit;
using namespace std::chrono_literals;

class ClosingTest : public QObject {
    Q_OBJECT
private slots:
    void closingDuringAHungBoardCallShowsNothingAfterwards();
    void closingWithTheEditorOpenWritesNothing();
    void closingWhileASerialReadWaitsNeverOpensTheEditor();
    void theCloseBoxClosesAnOpenEditorAndThenTheWindow();
};

void ClosingTest::theCloseBoxClosesAnOpenEditorAndThenTheWindow() {
    CommandsHarness h(false);
    QVERIFY(h.ok);
    auto* watch = h.window->findChild<CloseBoxWatch*>();
    QVERIFY(watch != nullptr);
    const int priority1 = ValueId(GroupId::Unit, "priority1");
    const std::string before = h.Observed(priority1);
    // The editor runs as the program runs it, modal; the user has changed a value when the
    // main window's close box is clicked.
    bool wasOpen = false;
    h.user = [&](QDialog& d) {
        auto* editor = qobject_cast<SettingsEditor*>(&d);
        if (editor == nullptr) return static_cast<int>(QDialog::Rejected);
        SetControl(*editor, EditorId(GroupId::Unit, "priority1"), QStringLiteral("77"));
        QTimer::singleShot(0, watch, [&] {
            wasOpen = d.isVisible();
            watch->CloseBoxClicked();
        });
        return d.exec();
    };
    QVERIFY(h.Click(kModifyUnit));
    QVERIFY(wasOpen);
    // The editor went as from its own close box, and then the window.
    QTRY_VERIFY(h.window->ShuttingDown());
    QVERIFY(!h.window->isVisible());
    QCOMPARE(h.runs, std::vector<std::string>{"UnitEditor"});
    QVERIFY(h.notices.notices.empty());
    QCOMPARE(h.Observed(priority1), before);
}

void ClosingTest::closingDuringAHungBoardCallShowsNothingAfterwards() {
    // A short reply bound: the call in flight ends after it, not after 10 s.
    qputenv("HORIX_REPLY_TIMEOUT_MS", "300");
    CommandsHarness h(false);
    qunsetenv("HORIX_REPLY_TIMEOUT_MS");
    QVERIFY(h.ok);
    QVERIFY(h.Ctl({"fault", "hang=on"}));

    // "Modify Unit Information": its read goes out and hangs; a refresh queues behind it.
    auto* modify = qobject_cast<QAbstractButton*>(h.window->Control(kModifyUnit));
    QVERIFY(modify != nullptr);
    modify->click();
    QVERIFY(h.window->CommandRunning());
    h.window->RefreshAll();
    QVERIFY(h.window->Worker().Outstanding() > 1);

    for (QAction* a : h.window->WindowMenu()->actions())
        if (a->text() == QStringLiteral("&Close")) a->trigger();  // Window -> Close
    // Both windows are gone at once; only the call in flight is left.
    QVERIFY(!h.window->isVisible());
    QVERIFY(!h.window->Viewer()->isVisible());
    QVERIFY(h.window->Worker().Stopped());
    // Results already on their way are dropped as they arrive.
    QCoreApplication::processEvents();
    QVERIFY(h.window->Worker().Outstanding() <= 1);
    // A second click after the close starts nothing.
    modify->click();
    QVERIFY(h.window->Worker().Outstanding() <= 1);

    // The end of the window waits for that call and closes the connection on its thread.
    h.window.reset();
    QCoreApplication::processEvents();
    QVERIFY(h.runs.empty());  // no editor, no box
    QVERIFY2(h.notices.notices.empty(), h.notices.notices.empty() ? "" : h.notices.notices[0].text.c_str());
}

void ClosingTest::closingWithTheEditorOpenWritesNothing() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    const int priority1 = ValueId(GroupId::Unit, "priority1");
    const std::string before = h.Observed(priority1);
    // The session ends while the user is in the editor, who then presses OK.
    h.user = [&h](QDialog& d) {
        if (auto* editor = qobject_cast<SettingsEditor*>(&d)) {
            SetControl(*editor, EditorId(GroupId::Unit, "priority1"), QStringLiteral("77"));
            h.window->Shutdown();
        }
        return static_cast<int>(QDialog::Accepted);
    };
    QVERIFY(h.Click(kModifyUnit));
    QCOMPARE(h.runs, std::vector<std::string>{"UnitEditor"});  // and no box after it
    QVERIFY(h.notices.notices.empty());
    QVERIFY(before != "77");
    QCOMPARE(h.Observed(priority1), before);
}

void ClosingTest::closingWhileASerialReadWaitsNeverOpensTheEditor() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    QVERIFY(h.Ctl({"fault", "silent=on"}));
    h.channelClock.answerSlice = 200ms;  // the silent module costs a fifth of a second
    auto* modify = qobject_cast<QAbstractButton*>(h.window->Control(kModifyUnit));
    modify->click();
    QVERIFY(h.window->CommandRunning());
    h.window->close();
    QVERIFY(!h.window->isVisible());
    h.window.reset();
    QCoreApplication::processEvents();
    // The read failed after the close: neither its message nor the editor appeared.
    QVERIFY(h.runs.empty());
    QVERIFY(h.notices.notices.empty());
}

QTEST_MAIN(ClosingTest)
#include "closing_test.moc"
