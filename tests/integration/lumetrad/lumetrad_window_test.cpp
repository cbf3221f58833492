// SPDX-License-Identifier: MIT
// The desktop program's choice "On another host (SSH)" against a real sshd: the dialog lists
// the other host's modules, and the window opened on one shows that module's values.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board_module_connection.h"
#include "connection_dialog.h"
#include "control_id.h"
#include "control_ids.h"
#include "group_reader.h"
#include "lumetra_app.h"
#include "main_window.h"
#include "module_groups.h"
#include "notifier.h"
#include "ssh_fixture.h"
#include "timer_host.h"
#include "value_field.h"

namespace lumetra::lumetrad {
namespace {

namespace choice_controls = ui::choice_controls;

// Runs the whole application in-process, with scripted callbacks standing in for the user. Each
// test points LUMETRA_SSH_CONFIG at the fixture's configuration, builds a LumetraApp on test seams
// (dialog runner, notifier, clock, timer factory) and calls InitInstance. The runner's lambda
// recognises each dialog by its type, works its controls and returns the dialog result. What it
// finds goes into locals captured by reference, which are checked once InitInstance has returned.
template <class W>
W* Control(QWidget& parent, int id) {
    // Null when the control found is not a W, so callers must name its real widget type.
    return qobject_cast<W*>(ui::FindControl(&parent, id));
}

// The program's Qt application for one test, offscreen: no display is needed. What the
// program remembers stays the test's.
class OffscreenApp {
public:
    // Runs after app_ is built but before the test creates LumetraApp, so QStandardPaths already
    // gives test locations when the program starts.
    OffscreenApp() { QStandardPaths::setTestModeEnabled(true); }

private:
    static int& Argc() {
        // The comma expression sets the platform before yielding 1. Argc() is evaluated as an
        // argument of app_, so the variable is in place before QApplication's constructor reads
        // it.
        static int argc = (qputenv("QT_QPA_PLATFORM", "offscreen"), 1);
        return argc;
    }
    // QApplication keeps referring to argc and argv for its whole life, hence the static storage.
    static char** Argv() {
        static char name[] = "lumetrad_window_tests";
        static char* argv[] = {name, nullptr};
        return argv;
    }
    QApplication app_{Argc(), Argv()};
};

// What the scripted user saw.
struct Seen {
    QStringList listed;
    QString listProblem;
    int windowRuns = 0;
    QString caption;
    std::vector<std::pair<QString, std::string>> unit;  // the window's text, the direct read's
};

TEST_F(LumetradSshTest, TheWindowOnAModuleOfTheOtherHostShowsItsValues) {
    OffscreenApp app;
    ASSERT_EQ(setenv("LUMETRA_SSH_CONFIG", SshConfig().c_str(), 1), 0);
    Seen seen;
    // Borrowed pointer, filled in by the timer factory below; the runner captures it by reference
    // because it is still null here.
    ui::ManualTimerHost* timers = nullptr;
    RecordingNotifier notices;
    ui::ScriptedRunner runner([&](QDialog& d) -> int {
        if (qobject_cast<ui::ConnectionDialog*>(&d) != nullptr) {
            // On its mark: the button is as wide as the dialog, its text is not.
            auto* onHost = Control<QAbstractButton>(d, choice_controls::kHostOption);
            QTest::mouseClick(onHost, Qt::LeftButton, {}, QPoint(4, onHost->height() / 2));
            Control<QLineEdit>(d, choice_controls::kHostEdit)->setText(QString::fromLatin1(kHost));
            // The list is read straight after this click, with no wait in between.
            QTest::mouseClick(Control<QAbstractButton>(d, choice_controls::kListHostModules), Qt::LeftButton);
            auto* modules = Control<QComboBox>(d, choice_controls::kHostModuleList);
            for (int i = 0; i < modules->count(); ++i) seen.listed << modules->itemText(i);
            seen.listProblem = Control<QLabel>(d, choice_controls::kHostProblem)->text();
            modules->setCurrentIndex(modules->findText(QStringLiteral("0-0")));
            return QDialog::Accepted;
        }
        if (auto* window = qobject_cast<ui::MainWindow*>(&d)) {
            ++seen.windowRuns;
            seen.caption = window->windowTitle();
            // The refresh is fired by hand. Rejecting here or below leaves seen.unit empty, which
            // the test catches after the run.
            if (timers == nullptr || !timers->Fire(ui::MainWindow::kRefreshTimer)) return QDialog::Rejected;
            if (!window->Worker().Settle()) return QDialog::Rejected;
            // A connection of the test's own, opened without ssh, supplies the reference values.
            Opened direct = BoardModuleConnection::Open(0, 0);
            if (!direct.connection) return QDialog::Rejected;
            const GroupInfo& unit = Group(GroupId::Unit);
            const GroupValues values = ReadGroup(*direct.connection, unit);
            for (std::size_t i = 0; i < unit.fields.size() && i < values.texts.size(); ++i)
                seen.unit.emplace_back(window->Field(unit.fields[i].controlId)->text(), values.texts[i]);
        }
        return QDialog::Rejected;
    });
    ui::UiSeams seams{&runner, &notices, &SystemClock(), [&timers] {
                          auto t = std::make_unique<ui::ManualTimerHost>();
                          // Only the first host made is kept; later ones must not replace it.
                          if (timers == nullptr) timers = t.get();  // the main window's own
                          return t;
                      }};
    ui::LumetraApp lumetra(seams, ui::LibraryBoardApi(), [] { return std::vector<std::string>{}; });
    lumetra.InitInstance();

    EXPECT_EQ(seen.listed, (QStringList{QStringLiteral("0-0"), QString::fromStdString(sim_.SerialPath())}))
        << seen.listProblem.toStdString();
    EXPECT_EQ(seen.listProblem, QString());
    ASSERT_EQ(seen.windowRuns, 1);
    for (const auto& n : notices.notices) ADD_FAILURE() << n.text;
    EXPECT_NE(seen.caption.indexOf(QStringLiteral("0-0")), -1) << seen.caption.toStdString();
    // Without this, the comparison loop would pass on an empty list.
    ASSERT_FALSE(seen.unit.empty());
    for (const auto& [shown, direct] : seen.unit) EXPECT_EQ(shown.toStdString(), direct);
    EXPECT_EQ(lumetra.ExitStatus(), 0);
}

TEST_F(LumetradSshTest, AWrongHostKeyIsShownAndNoWindowOpens) {
    OffscreenApp app;
    ASSERT_EQ(setenv("LUMETRA_SSH_CONFIG", SshConfig().c_str(), 1), 0);
    // Replaces the known_hosts entry written by SetUp. The sshd still presents host_key, so strict
    // checking makes ssh refuse the connection.
    TrustHostKey("other_host_key.pub");
    RecordingNotifier notices;
    int windowRuns = 0;
    ui::ScriptedRunner runner([&](QDialog& d) -> int {
        if (qobject_cast<ui::MainWindow*>(&d) != nullptr) ++windowRuns;
        return QDialog::Rejected;
    });
    ui::UiSeams seams{&runner, &notices, &SystemClock(), [] { return std::make_unique<ui::ManualTimerHost>(); }};
    ui::LumetraApp lumetra(seams, ui::LibraryBoardApi(), [] { return std::vector<std::string>{}; });
    // The choice is set before InitInstance, so the script has no connection dialog to fill in.
    lumetra.SetChoice(ui::ChoiceOnHost(kHost, sim_.SerialPath()));
    lumetra.InitInstance();
    EXPECT_EQ(windowRuns, 0);
    // Must stop the test on a mismatch, since the next line indexes the first notice.
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].text, "lumetrad on lumetra-test: Host key verification failed.");
    EXPECT_EQ(lumetra.ExitStatus(), 1);
}

}  // namespace
}  // namespace lumetra::lumetrad
