// SPDX-License-Identifier: MIT
// The main window against horix-sim: board mode through the library, serial mode through the
// pseudo-terminal, timers fired by hand.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLayout>
#include <cstdlib>
#include <QMenu>
#include <QMenuBar>
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <unistd.h>
#include <mutex>
#include <optional>
#include <set>

#include "about_box.h"
#include "control_id.h"
#include "control_ids.h"
#include "dialog_units.h"
#include "field_ids.h"
#include "board_module_connection.h"
#include "serial_module_connection.h"
#include "main_window.h"
#include "main_window_layout.h"
#include "board_viewer.h"
#include "group_reader.h"
#include "value_field.h"
#include "module_channel.h"
#include "module_groups.h"
#include "notifier.h"
#include "property_grid.h"
#include "port_holder.h"
#include "pty_pair.h"
#include "refresh_picture.h"
#include "sim_process.h"

using lumetra::GroupId;
using lumetra::test::ValueId;
using lumetra::ui::MainWindow;
using lumetra::ui::ManualTimerHost;
using lumetra::ui::PropertyGrid;
using lumetra::ui::RefreshPicture;
using lumetra::ui::ValueField;
namespace main_controls = lumetra::ui::main_controls;
namespace viewer_controls = lumetra::ui::viewer_controls;

namespace {

// The value fields of the groups the window never shows.
std::vector<int> HiddenGroupFields() {
    std::vector<int> ids;
    for (GroupId g : {GroupId::ClockSettings, GroupId::Pps, GroupId::Tod})
        for (const lumetra::FieldInfo& f : lumetra::Group(g).fields) ids.push_back(f.controlId);
    return ids;
}

// Values that the emulated module moves on its own between two reads.
bool Moves(int id) {
    return id == ValueId(GroupId::Parent, "observed_oslv") || id == ValueId(GroupId::Parent, "observed_cpcr") ||
           id == ValueId(GroupId::ClockProperties, "offset_from_master") ||
           id == ValueId(GroupId::ClockProperties, "mean_path_delay") || id == ValueId(GroupId::PortState, "state");
}

// The first value of the window, the one read first.
int GrandmasterIdentity() { return ValueId(GroupId::Grandmaster, "identity"); }

std::vector<int> AllFieldIds() {
    std::vector<int> ids;
    for (const auto& g : lumetra::AllGroups())
        for (const auto& f : g.fields) ids.push_back(f.controlId);
    return ids;
}

// Virtual time whose waits for input block until the test lets them go: a module that does not
// answer, held at the moment the test wants to look at the window.
class GatedClock final : public lumetra::Clock {
public:
    TimePoint Now() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    void SleepFor(Ms d) override {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += d;
    }
    bool WaitReadable(int fd, Ms timeout) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (open_) {
            // Let go: the module's answers are waited for as on a real line.
            lock.unlock();
            if (lumetra::SystemClock().WaitReadable(fd, timeout)) return true;
            lock.lock();
            now_ += timeout;
            return false;
        }
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
        now_ += timeout;
        return false;
    }
    // Blocks until a wait has begun (bounded, so a fault fails the test rather than hangs it).
    bool AwaitWaiter() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return waiting_ > 0; });
    }
    // The wait held now times out; later ones wait for input for real.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    TimePoint now_{};
    int waiting_ = 0;
    bool open_ = false;
};

// One main window on one connection to the emulator.
class Harness {
public:
    explicit Harness(bool serial, lumetra::Clock& clock = lumetra::SystemClock()) {
        ok = sim.Start({"--serial", "--no-pacing"});
        if (!ok) return;
        const std::string port = sim.SerialPath();
        auto worker = std::make_unique<lumetra::ui::ConnectionWorker>([serial, port, &clock] {
            return serial ? lumetra::SerialModuleConnection::Open(port, clock) : lumetra::BoardModuleConnection::Open(0, 0);
        });
        ok = worker->Facts().open && worker->Facts().problem.empty();
        if (!ok) return;
        lumetra::ui::UiSeams seams{&runner, &notices, &lumetra::SystemClock(), [this] {
                                       auto t = std::make_unique<ManualTimerHost>();
                                       if (!timers) timers = t.get();  // the main window's own; the viewer's come after
                                       return t;
                                   }};
        window = std::make_unique<MainWindow>(std::move(worker), seams);
    }
    ~Harness() {
        window.reset();
        sim.Stop();
    }

    // Waits until the window's reads are done and shown.
    void Settle() { QVERIFY(window->Worker().Settle()); }
    // Runs `job` on the window's connection, on its thread, and gives back its result.
    template <class Job>
    auto OnWorker(Job job) {
        std::optional<std::invoke_result_t<Job&, lumetra::ModuleConnection&>> out;
        window->Worker().Post(window.get(), std::move(job), [&out](auto r) { out = std::move(r); });
        Settle();
        return *out;
    }
    bool Lost() {
        return OnWorker([](lumetra::ModuleConnection& c) { return c.Lost(); });
    }
    QString Text(int id) const { return window->Field(id)->text(); }
    QString Row(int id) const {
        QTreeWidgetItem* row = window->Grid()->FindItemByData(id);
        return row ? row->text(1) : QString();
    }
    std::map<int, QString> Texts() const {
        std::map<int, QString> m;
        for (int id : AllFieldIds()) m[id] = Text(id);
        return m;
    }

    lumetra::test::SimProcess sim;
    lumetra::RecordingNotifier notices;
    std::vector<QString> aboutRuns;
    lumetra::ui::ScriptedRunner runner{[this](QDialog& d) {
        aboutRuns.push_back(d.windowTitle());
        return static_cast<int>(QDialog::Accepted);
    }};
    ManualTimerHost* timers = nullptr;
    std::unique_ptr<MainWindow> window;
    bool ok = false;
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void boardStartHidesWhatItMustAndReadsNothing();
    void boardFirstRefreshComesFromTimer1AndMatchesTheFacade();
    void boardUnchangedValuesTurnBlackOnTheSecondRefresh();
    void boardFailedReadsKeepLastKnownValuesAndErrOnlyNeverRead();
    void boardPauseAndResumeRefresh();
    void windowMenuRunsTheAboutBox();
    void gridDoubleClickOpensTheRowsEditor();
    void menusShowShortcutsAndMnemonics();
    void hiddenAutomaticRefreshBoxDrivesTimer1();
    void serialStartShowsRedDashesAndRefreshRows();
    void serialSingleRefreshFillsEveryGroup();
    void serialPicture1093RefreshesEthernetAndMac();
    void boardConnectionLostAndBackInOneLine();
    void escapeLeavesTheWindowOpenAndLookUpsStayInIt();
    void serialRefreshFromASilentModuleLeavesTheWindowAliveAndStops();
    void serialPortLostAndBackInOneLine();
    void serialPortHeldAtStartIsOpenedOnceReleasedAndValuesComeBack();
    void windowFollowsItsLayoutAndShowsEveryDigit();
    void boardRefreshOnASlowEndpointLeavesTheWindowAlive();
    void boardValuesGoGreyAtTheFirstMissedRefreshOfAHungBoard();
    void serialStoppedRefreshLeavesUnreadGroupsGrey();
    void everyControlAndValueIsNamedAndPicturesTakeTheKeyboard();
    void layoutMakesRoomForRowsTheTemplateDoesNotHold();
};

void MainWindowTest::everyControlAndValueIsNamedAndPicturesTakeTheKeyboard() {
    Harness h(true);
    QVERIFY(h.ok);
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    // What a screen reader says for each visible control and value of the window.
    std::set<QString> valueNames;
    QStringList unnamed;
    for (QWidget* w : h.window->findChildren<QWidget*>()) {
        if (w->window() != h.window.get() || !w->isVisibleTo(h.window.get())) continue;
        const bool value = qobject_cast<ValueField*>(w) != nullptr;
        if (!value && w->focusPolicy() == Qt::NoFocus) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        const QString name = a->text(QAccessible::Name);
        if (name.trimmed().isEmpty())
            unnamed << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                           QString::number(lumetra::ui::ControlIdOf(w)) + QLatin1Char(' ') + w->objectName();
        // Values of the same label in different groups are told apart.
        if (value) QVERIFY2(valueNames.insert(name).second, qPrintable(name));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // Every value of the groups the window shows, each heard under a name of its own.
    QCOMPARE(valueNames.size(), AllFieldIds().size() - HiddenGroupFields().size());

    // The pictures are in the tab order, and Space on one reads its group.
    auto* picture = qobject_cast<RefreshPicture*>(h.window->Control(main_controls::kEthernetPicture));
    QVERIFY(picture);
    QVERIFY(picture->focusPolicy() & Qt::TabFocus);
    QVERIFY(QAccessible::queryAccessibleInterface(picture)->text(QAccessible::Name).startsWith(QStringLiteral("Refresh ")));
    const int ethernetField = lumetra::Group(GroupId::Ethernet).fields.front().controlId;
    QCOMPARE(h.Text(ethernetField), QStringLiteral("-"));
    picture->setFocus();
    QTest::keyClick(picture, Qt::Key_Space);
    h.Settle();
    QVERIFY(h.Text(ethernetField) != QStringLiteral("-"));

    // A screen reader hears each value under its label and group, and the value itself.
    for (const lumetra::FieldInfo& f : lumetra::Group(GroupId::Ethernet).fields) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.window->Field(f.controlId));
        QVERIFY(a);
        QVERIFY2(a->text(QAccessible::Name).endsWith(QStringLiteral("(Ethernet Interface)")),
                 qPrintable(a->text(QAccessible::Name)));
        QCOMPARE(a->text(QAccessible::Description), h.Text(f.controlId));
    }
    // The pictures are buttons to it, pressed by its press action.
    auto* unitButton = qobject_cast<RefreshPicture*>(h.window->Control(main_controls::kUnitPicture));
    QAccessibleInterface* unitPicture = QAccessible::queryAccessibleInterface(unitButton);
    QCOMPARE(unitPicture->role(), QAccessible::Button);
    const int unitIdentity = ValueId(GroupId::Unit, "identity");
    QCOMPARE(h.Text(unitIdentity), QStringLiteral("-"));
    QSignalSpy pressed(unitButton, &RefreshPicture::clicked);
    unitPicture->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(pressed.wait(5000));
    h.Settle();
    QVERIFY(h.Text(unitIdentity) != QStringLiteral("-"));
    QCOMPARE(QAccessible::queryAccessibleInterface(h.window->Field(unitIdentity))->text(QAccessible::Description),
             h.Text(unitIdentity));
}

void MainWindowTest::boardValuesGoGreyAtTheFirstMissedRefreshOfAHungBoard() {
    Harness h(false);
    QVERIFY(h.ok);
    h.window->show();
    QVERIFY(h.timers->Fire(MainWindow::kRefreshTimer));
    h.Settle();
    const QString shown = h.Text(GrandmasterIdentity());
    QVERIFY(shown != QStringLiteral("ERR") && shown != QStringLiteral("-"));
    QVERIFY(!h.window->Field(GrandmasterIdentity())->stale());

    // The board stops answering in the middle of the next second's refresh.
    h.sim.Ctl({"fault", "hang=on"});
    QVERIFY(h.timers->Fire(MainWindow::kRefreshTimer));
    QVERIFY(h.window->Refreshing());
    QVERIFY(!h.window->Field(GrandmasterIdentity())->stale());
    QVERIFY(!h.window->ConnectionStatus()->isVisible());

    // The first tick that finds it still running: nothing was confirmed since the tick before.
    QVERIFY(h.timers->Fire(MainWindow::kRefreshTimer));
    for (int id : AllFieldIds()) {
        // Never read (the board has no clock properties): nothing to grey.
        if (h.Text(id) == QStringLiteral("-") || h.Text(id) == QStringLiteral("ERR")) continue;
        ValueField* f = h.window->Field(id);
        QVERIFY2(f->stale(), qPrintable(QString::number(id)));
        QCOMPARE(f->TextColour(), ValueField::kStaleColour);
        QVERIFY(f->toolTip().contains(QStringLiteral("last read at ")));
        if (h.window->Grid()->FindItemByData(id)) QVERIFY(h.window->Grid()->IsStale(id));
    }
    // The last values are still there, greyed, and the status line says why.
    QCOMPARE(h.Text(GrandmasterIdentity()), shown);
    QVERIFY(h.window->ConnectionStatus()->isVisible());
    QVERIFY2(h.window->ConnectionStatus()->text().contains(QStringLiteral("not answering since")),
             qPrintable(h.window->ConnectionStatus()->text()));

    // The board answers again: the held call ends, the values are current and black or red.
    h.sim.Ctl({"clear"});
    h.Settle();
    QVERIFY(!h.window->Refreshing());
    QVERIFY(h.timers->Fire(MainWindow::kRefreshTimer));
    h.Settle();
    for (int id : AllFieldIds()) {
        QVERIFY2(!h.window->Field(id)->stale(), qPrintable(QString::number(id)));
        if (h.window->Grid()->FindItemByData(id)) QVERIFY(!h.window->Grid()->IsStale(id));
    }
    QVERIFY(!h.window->Field(GrandmasterIdentity())->toolTip().contains(QStringLiteral("last read at")));
    QVERIFY2(h.window->ConnectionStatus()->text().contains(QStringLiteral("answering again at")),
             qPrintable(h.window->ConnectionStatus()->text()));
    QVERIFY(h.timers->Fire(MainWindow::kStatusClearTimer));
    QVERIFY(!h.window->ConnectionStatus()->isVisible());
}

void MainWindowTest::serialStoppedRefreshLeavesUnreadGroupsGrey() {
    Harness h(true);
    QVERIFY(h.ok);
    h.window->show();
    h.window->RefreshAll();
    h.Settle();
    const lumetra::GroupInfo& last = lumetra::AllGroups().back();
    for (const auto& f : last.fields) QVERIFY(!h.window->Field(f.controlId)->stale());

    // A refresh stopped at once ends after the read in progress: the last group keeps the
    // texts of the refresh before, drawn as not current.
    h.window->RefreshAll();
    h.window->StopRefresh();
    h.Settle();
    QVERIFY(!h.window->Refreshing());
    for (const auto& f : last.fields) {
        QVERIFY(h.window->Field(f.controlId)->stale());
        QVERIFY(h.window->Field(f.controlId)->toolTip().contains(QStringLiteral("last read at ")));
    }
    // The next whole refresh makes them current again.
    h.window->RefreshAll();
    h.Settle();
    for (int id : AllFieldIds()) QVERIFY2(!h.window->Field(id)->stale(), qPrintable(QString::number(id)));
}

void MainWindowTest::boardRefreshOnASlowEndpointLeavesTheWindowAlive() {
    Harness h(false);
    QVERIFY(h.ok);
    h.window->show();
    int refreshes = 0;
    QObject::connect(h.window.get(), &MainWindow::refreshed, [&refreshes] { ++refreshes; });
    bool ctl = false;
    h.sim.Ctl({"fault", "ep-late=50"}, &ctl);  // every board call answered 50 ms late
    QVERIFY(ctl);

    // The timer's tick returns at once; the reads go on behind the window.
    QVERIFY(h.timers->Fire(MainWindow::kRefreshTimer));
    QVERIFY(h.window->Refreshing());
    QCOMPARE(h.Text(GrandmasterIdentity()), QStringLiteral("-"));
    // The next second's tick finds the refresh still running and asks for nothing more.
    const int queued = h.window->Worker().Outstanding();
    QVERIFY(queued > 0);
    QVERIFY(h.timers->Fire(MainWindow::kRefreshTimer));
    QCOMPARE(h.window->Worker().Outstanding(), queued);

    h.Settle();
    QCOMPARE(refreshes, 1);
    QVERIFY(!h.window->Refreshing());
    const QString identity = h.Text(GrandmasterIdentity());
    QVERIFY(identity != QStringLiteral("-") && identity != QStringLiteral("ERR"));
    // Board mode shows no progress line and no wait cursor.
    QVERIFY(!h.window->RefreshStatus()->isVisible());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void MainWindowTest::serialPortLostAndBackInOneLine() {
    // The port is a link to a pseudo-terminal of the test's: hanging it up is an unplugged
    // adapter, pointing the link at a new one is the adapter back.
    QTemporaryDir dir;
    const std::string port = dir.filePath(QStringLiteral("ttyUSB7")).toStdString();
    auto first = std::make_unique<PtyPair>();
    QCOMPARE(::symlink(first->SlavePath().c_str(), port.c_str()), 0);

    lumetra::VirtualClock clock;  // nobody answers: each read gives up at once
    lumetra::RecordingNotifier notices;
    auto worker = std::make_unique<lumetra::ui::ConnectionWorker>(
        [port, &clock] { return lumetra::SerialModuleConnection::Open(port, clock); });
    QVERIFY(worker->Facts().problem.empty());
    lumetra::ui::ScriptedRunner runner{[](QDialog&) { return static_cast<int>(QDialog::Accepted); }};
    ManualTimerHost* timers = nullptr;
    lumetra::ui::UiSeams seams{&runner, &notices, &clock, [&timers] {
                                   auto t = std::make_unique<ManualTimerHost>();
                                   if (!timers) timers = t.get();
                                   return t;
                               }};
    MainWindow window(std::move(worker), seams);
    window.show();
    QVERIFY(!timers->IsActive(MainWindow::kReopenTimer));

    window.RefreshUnit();
    QVERIFY(window.Worker().Settle());
    QCOMPARE(window.Field(ValueId(GroupId::Unit, "identity"))->text(), QStringLiteral("ERR"));
    QVERIFY(!window.ConnectionStatus()->isVisible());

    first.reset();  // unplugged
    window.RefreshUnit();
    window.RefreshUnit();
    QVERIFY(window.Worker().Settle());
    const QString lost = window.ConnectionStatus()->text();
    QVERIFY(window.ConnectionStatus()->isVisible());
    // Why it is down stands beside it: the port failed, or the last try to open it says why not.
    QVERIFY2(QRegularExpression(QStringLiteral("^Serial port %1 lost at \\d\\d:\\d\\d:\\d\\d \\(.+\\); opening it "
                                               "again every second$")
                                    .arg(QRegularExpression::escape(QString::fromStdString(port))))
                 .match(lost)
                 .hasMatch(),
             qPrintable(lost));
    QVERIFY(notices.notices.empty());  // one line, no box
    QCOMPARE(timers->Period(MainWindow::kReopenTimer), MainWindow::kReopenMs);
    QVERIFY(timers->Fire(MainWindow::kReopenTimer));
    QVERIFY(window.Worker().Settle());
    QVERIFY(window.ConnectionStatus()->text().startsWith(lost.left(lost.indexOf(QLatin1Char('(')))));

    PtyPair second;  // plugged in again: the next second opens it, unasked
    QCOMPARE(::unlink(port.c_str()), 0);
    QCOMPARE(::symlink(second.SlavePath().c_str(), port.c_str()), 0);
    QVERIFY(timers->Fire(MainWindow::kReopenTimer));
    QVERIFY(window.Worker().Settle());
    QVERIFY(!timers->IsActive(MainWindow::kReopenTimer));
    QVERIFY2(window.ConnectionStatus()->text().contains(QStringLiteral(", back at ")),
             qPrintable(window.ConnectionStatus()->text()));
    bool lostNow = true;
    window.Worker().Post(&window, [](lumetra::ModuleConnection& c) { return c.Lost(); },
                         [&lostNow](bool lost) { lostNow = lost; });
    QVERIFY(window.Worker().Settle());
    QVERIFY(!lostNow);
    QVERIFY(notices.notices.empty());
}

void MainWindowTest::serialPortHeldAtStartIsOpenedOnceReleasedAndValuesComeBack() {
    lumetra::test::SimProcess sim;
    QVERIFY(sim.Start({"--serial", "--no-pacing"}));
    const std::string port = sim.SerialPath();
    lumetra::test::PortHolder holder;  // another program has the port
    QVERIFY(holder.Start(port));

    auto worker = std::make_unique<lumetra::ui::ConnectionWorker>(
        [port] { return lumetra::SerialModuleConnection::Open(port); });
    QVERIFY(worker->Facts().open);
    QCOMPARE(worker->Facts().problem, "cannot open serial port " + port + ": busy: another program holds it");
    lumetra::RecordingNotifier notices;
    lumetra::ui::ScriptedRunner runner{[](QDialog&) { return static_cast<int>(QDialog::Accepted); }};
    ManualTimerHost* timers = nullptr;
    lumetra::ui::UiSeams seams{&runner, &notices, &lumetra::SystemClock(), [&timers] {
                                   auto t = std::make_unique<ManualTimerHost>();
                                   if (!timers) timers = t.get();
                                   return t;
                               }};
    MainWindow window(std::move(worker), seams);
    window.show();
    QVERIFY(window.Worker().Settle());
    const QString name = QStringLiteral("Serial port ") + QString::fromStdString(port);
    const auto saysHeld = [&] {
        const QString text = window.ConnectionStatus()->text();
        return window.ConnectionStatus()->isVisible() && text.startsWith(name + QStringLiteral(" could not be opened at ")) &&
               text.endsWith(QStringLiteral(" (busy: another program holds it); opening it again every second"));
    };
    QVERIFY2(saysHeld(), qPrintable(window.ConnectionStatus()->text()));
    QCOMPARE(timers->Period(MainWindow::kReopenTimer), MainWindow::kReopenMs);

    // Read while it is held: every value fails, and so does each try to open it.
    const int unitId = ValueId(GroupId::Unit, "identity");
    window.RefreshAll();
    QVERIFY(window.Worker().Settle());
    QCOMPARE(window.Field(unitId)->text(), QStringLiteral("ERR"));
    QVERIFY(timers->Fire(MainWindow::kReopenTimer));
    QVERIFY(window.Worker().Settle());
    QVERIFY2(saysHeld(), qPrintable(window.ConnectionStatus()->text()));
    QCOMPARE(window.Field(unitId)->text(), QStringLiteral("ERR"));

    // Given back: the next second opens it, and every value is read again without being asked.
    QVERIFY(holder.Kill());
    QVERIFY(timers->Fire(MainWindow::kReopenTimer));
    QVERIFY(window.Worker().Settle());
    QVERIFY2(window.ConnectionStatus()->text().startsWith(name + QStringLiteral(" opened at ")),
             qPrintable(window.ConnectionStatus()->text()));
    QVERIFY(!timers->IsActive(MainWindow::kReopenTimer));
    for (int id : AllFieldIds())
        QVERIFY2(window.Field(id)->text() != QStringLiteral("ERR") && window.Field(id)->text() != QStringLiteral("-"),
                 qPrintable(QStringLiteral("%1: %2").arg(id).arg(window.Field(id)->text())));
    QVERIFY(notices.notices.empty());
    window.Shutdown();
}

void MainWindowTest::serialRefreshFromASilentModuleLeavesTheWindowAliveAndStops() {
    GatedClock clock;
    Harness h(true, clock);
    // A failed check leaves early: let the held read go so that the window can end.
    struct OpenAtExit {
        GatedClock& clock;
        ~OpenAtExit() { clock.Open(); }
    } openAtExit{clock};
    QVERIFY(h.ok);
    h.sim.Ctl({"fault", "silent=on"});
    h.window->show();
    int refreshes = 0;
    QObject::connect(h.window.get(), &MainWindow::refreshed, [&refreshes] { ++refreshes; });

    auto* single = qobject_cast<QAbstractButton*>(h.window->Control(main_controls::kSingleRefresh));
    QTest::mouseClick(single, Qt::LeftButton);
    // The first read waits for its reply on the worker; the click has long returned.
    QVERIFY(clock.AwaitWaiter());
    QVERIFY(h.window->Refreshing());
    QCoreApplication::processEvents();
    QVERIFY(h.window->RefreshStatus()->isVisible());
    QCOMPARE(h.window->RefreshStatus()->text(),
             QStringLiteral("Reading GrandMaster Properties Information (1 of %1)").arg(lumetra::AllGroups().size()));
    QVERIFY(h.window->StopButton()->isVisible());
    // The window still answers: a busy pointer over it, nothing taken from the rest.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(h.window->cursor().shape(), Qt::BusyCursor);
    // A command clicked meanwhile waits behind the refresh, and the line says so; "Stop" stays
    // where it was.
    QCoreApplication::processEvents();  // the window's placement after it was shown
    const QPoint stopAt = h.window->StopButton()->mapTo(h.window.get(), QPoint(0, 0));
    bool commandStarted = false;
    h.window->SetCommandHandler(main_controls::kModifyEthernet,
                                [&h, &commandStarted] { commandStarted = h.window->BeginCommand(); });
    QTest::mouseClick(qobject_cast<QAbstractButton*>(h.window->Control(main_controls::kModifyEthernet)),
                      Qt::LeftButton);
    QVERIFY(commandStarted);
    QVERIFY2(h.window->RefreshStatus()->text().contains(QStringLiteral("the command waits until it ends")),
             qPrintable(h.window->RefreshStatus()->text()));
    QCoreApplication::processEvents();
    QCOMPARE(h.window->StopButton()->mapTo(h.window.get(), QPoint(0, 0)), stopAt);
    h.window->EndCommand();

    // A second click while it runs asks for nothing more.
    const int queued = h.window->Worker().Outstanding();
    QTest::mouseClick(single, Qt::LeftButton);
    QCOMPARE(h.window->Worker().Outstanding(), queued);

    QTest::mouseClick(h.window->StopButton(), Qt::LeftButton);
    clock.Open();
    h.Settle();
    QCOMPARE(refreshes, 1);
    QVERIFY(!h.window->Refreshing());
    QVERIFY(!h.window->RefreshStatus()->isVisible());
    QVERIFY(!h.window->StopButton()->isVisible());
    QCOMPARE(h.window->cursor().shape(), Qt::ArrowCursor);
    // The read in progress ended as a failure; the groups after it were never asked for.
    QCOMPARE(h.Text(GrandmasterIdentity()), QStringLiteral("ERR"));
    for (int id : {ValueId(GroupId::Parent, "identity"), ValueId(GroupId::Unit, "identity"),
                   ValueId(GroupId::ModuleInfo, "ptp_version"), ValueId(GroupId::PortSettings, "port_number"),
                   ValueId(GroupId::TimeProperties, "utc_offset"), ValueId(GroupId::PortState, "number"),
                   ValueId(GroupId::ClockProperties, "steps_removed")})
        QCOMPARE(h.Text(id), QStringLiteral("-"));
    // Stopped means stopped: a new refresh runs as usual.
    h.sim.Ctl({"clear"});
    QTest::mouseClick(single, Qt::LeftButton);
    h.Settle();
    QCOMPARE(refreshes, 2);
    const QString unitIdentity = h.Text(ValueId(GroupId::Unit, "identity"));
    QVERIFY(unitIdentity != QStringLiteral("-") && unitIdentity != QStringLiteral("ERR"));
}

void MainWindowTest::boardConnectionLostAndBackInOneLine() {
    // A short reply bound: the hang costs a fraction of a second, not 10 s.
    qputenv("HORIX_REPLY_TIMEOUT_MS", "200");
    Harness h(false);
    qunsetenv("HORIX_REPLY_TIMEOUT_MS");
    QVERIFY(h.ok);
    h.window->show();
    h.sim.Ctl({"fault", "hang=on"});
    h.window->RefreshAll();
    h.Settle();
    QCOMPARE(h.Text(GrandmasterIdentity()), QStringLiteral("ERR"));
    QVERIFY(h.Lost());
    // Still hanging: the reopen fails and the window says so.
    h.window->RefreshAll();
    h.Settle();
    QVERIFY(h.window->ConnectionStatus()->isVisible());
    QVERIFY2(h.window->ConnectionStatus()->text().contains(QStringLiteral("Board connection lost")),
             qPrintable(h.window->ConnectionStatus()->text()));
    h.sim.Ctl({"clear"});
    h.window->RefreshAll();
    h.Settle();
    QVERIFY2(h.window->ConnectionStatus()->text().contains(QStringLiteral("back at")),
             qPrintable(h.window->ConnectionStatus()->text()));
    QVERIFY(h.Text(GrandmasterIdentity()) != QStringLiteral("ERR"));
    // The viewer shares the one connection, reopened for both.
    QVERIFY(!h.Lost());
    // Lost again past the reply bound: the values read keep their last texts, grey.
    const QString identity = h.Text(GrandmasterIdentity());
    h.sim.Ctl({"fault", "hang=on"});
    h.window->RefreshAll();
    h.Settle();
    QCOMPARE(h.Text(GrandmasterIdentity()), identity);
    QVERIFY(h.window->Field(GrandmasterIdentity())->stale());
    QVERIFY(h.window->Field(GrandmasterIdentity())->toolTip().contains(QStringLiteral("last read at ")));
    h.sim.Ctl({"clear"});
    h.window->RefreshAll();
    h.Settle();
    QVERIFY(!h.window->Field(GrandmasterIdentity())->stale());
    // The line clears itself a while after the connection came back.
    QCOMPARE(h.timers->Period(MainWindow::kStatusClearTimer), MainWindow::kStatusClearMs);
    QVERIFY(h.timers->Fire(MainWindow::kStatusClearTimer));
    QVERIFY(!h.window->ConnectionStatus()->isVisible());
    QVERIFY(!h.timers->IsActive(MainWindow::kStatusClearTimer));
}

void MainWindowTest::escapeLeavesTheWindowOpenAndLookUpsStayInIt() {
    Harness h(false);
    QVERIFY(h.ok);
    h.window->show();
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QVERIFY(h.window->isVisible());
    QVERIFY(h.window->Viewer() != nullptr);
    // The viewer's buttons carry ids the main window uses too; a look-up never finds them.
    for (int id : {viewer_controls::kUpdate, viewer_controls::kReset, viewer_controls::kSaveLog,
                   viewer_controls::kRefSettings}) {
        QWidget* w = h.window->Control(id);
        QVERIFY2(w == nullptr || w->window() == h.window.get(), qPrintable(QString::number(id)));
    }
}

void MainWindowTest::boardStartHidesWhatItMustAndReadsNothing() {
    Harness h(false);
    QVERIFY(h.ok);
    h.window->show();
    QCOMPARE(h.window->windowTitle(), QStringLiteral("PTP Module Information - 0-0"));
    QCOMPARE(h.timers->Period(MainWindow::kRefreshTimer), 1000);
    QVERIFY(!h.timers->IsActive(MainWindow::kDrainTimer));

    using namespace main_controls;
    for (int id : {kModifyMac, kClockSettingsBox, kPpsBox, kTodBox, kModifyTod, kSingleRefresh, kAutoRefresh,
                   kGrandmasterPicture, kUnitPicture, kEthernetPicture, kClockPropertiesPicture})
        QVERIFY2(!h.window->Control(id)->isVisible(), qPrintable(QString::number(id)));
    for (int id : {kModifyEthernet, kModifyPortSettings, kModifyUnit, kModifyPortState, kModifyUserDescription,
                   kResetCold, kResetHot, kResetFactory, kSaveToRom, kReinit, kAckPortState, kGrid})
        QVERIFY2(h.window->Control(id)->isVisible(), qPrintable(QString::number(id)));

    for (int id : AllFieldIds()) {
        QCOMPARE(h.Text(id), QStringLiteral("-"));
        QVERIFY(h.window->Field(id)->changed());
    }
    QCOMPARE(h.Row(GrandmasterIdentity()), QStringLiteral(" "));
    QCOMPARE(h.window->Grid()->topLevelItem(0)->child(0)->text(0), QStringLiteral("Identity"));
}

void MainWindowTest::boardFirstRefreshComesFromTimer1AndMatchesTheFacade() {
    Harness h(false);
    QVERIFY(h.ok);
    int refreshes = 0;
    QObject::connect(h.window.get(), &MainWindow::refreshed, [&refreshes] { ++refreshes; });
    h.window->show();
    QCOMPARE(refreshes, 0);
    QVERIFY(h.timers->Fire(MainWindow::kRefreshTimer));
    h.Settle();
    QCOMPARE(refreshes, 1);

    for (const auto& g : lumetra::AllGroups()) {
        const lumetra::GroupValues v =
            h.OnWorker([&g](lumetra::ModuleConnection& c) { return lumetra::ReadGroup(c, g); });
        QCOMPARE(v.texts.size(), g.fields.size());
        for (std::size_t i = 0; i < g.fields.size(); ++i) {
            const int id = g.fields[i].controlId;
            if (Moves(id)) continue;
            QCOMPARE(h.Text(id), QString::fromStdString(v.texts[i]));
            if (h.window->Grid()->FindItemByData(id)) QCOMPARE(h.Row(id), h.Text(id));
        }
    }
    // Facts of board mode: no clock properties read, placeholders for the current addresses.
    for (int id : {ValueId(GroupId::ClockProperties, "steps_removed"),
                   ValueId(GroupId::ClockProperties, "offset_from_master"),
                   ValueId(GroupId::ClockProperties, "mean_path_delay")}) {
        QCOMPARE(h.Text(id), QStringLiteral("ERR"));
        QCOMPARE(h.Row(id), QStringLiteral("ERR"));
    }
    QCOMPARE(h.Text(ValueId(GroupId::Ethernet, "current_netmask")), QStringLiteral("---.---.---.---"));
    QCOMPARE(h.Text(ValueId(GroupId::Ethernet, "current_gateway")), QStringLiteral("---.---.---.---"));
    QVERIFY(h.Text(GrandmasterIdentity()) != QStringLiteral("ERR"));
    // The hidden groups are read too.
    for (int id : HiddenGroupFields()) QVERIFY(h.Text(id) != QStringLiteral("-"));
}

void MainWindowTest::boardUnchangedValuesTurnBlackOnTheSecondRefresh() {
    Harness h(false);
    QVERIFY(h.ok);
    h.window->show();
    h.timers->Fire(MainWindow::kRefreshTimer);
    h.Settle();
    const auto first = h.Texts();
    for (int id : AllFieldIds()) QVERIFY(h.window->Field(id)->changed());

    h.timers->Fire(MainWindow::kRefreshTimer);

    h.Settle();
    const auto second = h.Texts();
    int black = 0;
    for (int id : AllFieldIds()) {
        const bool changed = first.at(id) != second.at(id);
        QCOMPARE(h.window->Field(id)->changed(), changed);
        QCOMPARE(h.window->Field(id)->TextColour(),
                 changed ? QColor(255, 63, 63) : QColor(0, 0, 0));
        if (!changed) ++black;
    }
    QVERIFY(!h.window->Field(GrandmasterIdentity())->changed());
    QVERIFY(black > 50);
}

void MainWindowTest::boardFailedReadsKeepLastKnownValuesAndErrOnlyNeverRead() {
    Harness h(false);
    QVERIFY(h.ok);
    h.window->show();
    bool ctl = false;
    // Failing from the start: nothing was ever read, so every value says "ERR", and why.
    h.sim.Ctl({"fault", "fail=100"}, &ctl);
    QVERIFY(ctl);
    h.timers->Fire(MainWindow::kRefreshTimer);
    h.Settle();
    for (int id : AllFieldIds()) {
        QCOMPARE(h.Text(id), QStringLiteral("ERR"));
        QVERIFY(!h.window->Field(id)->stale());
        if (h.window->Grid()->FindItemByData(id)) QCOMPARE(h.Row(id), QStringLiteral("ERR"));
    }
    QVERIFY2(h.window->Field(GrandmasterIdentity())->toolTip().contains(QStringLiteral("HORIX_PTR_getGrandmasterProperties")),
             qPrintable(h.window->Field(GrandmasterIdentity())->toolTip()));
    // "ERR" again is no change.
    h.timers->Fire(MainWindow::kRefreshTimer);
    h.Settle();
    QVERIFY(!h.window->Field(GrandmasterIdentity())->changed());
    QVERIFY(h.notices.notices.empty());

    h.sim.Ctl({"fault", "fail=0"}, &ctl);
    h.timers->Fire(MainWindow::kRefreshTimer);
    h.Settle();
    const auto known = h.Texts();
    QVERIFY(known.at(GrandmasterIdentity()) != QStringLiteral("ERR"));

    // Failing again: every value read before keeps its text, grey, saying when it was read
    // and why it is not current; only what was never read (the board has no clock
    // properties) is "ERR".
    h.sim.Ctl({"fault", "fail=100"}, &ctl);
    h.timers->Fire(MainWindow::kRefreshTimer);
    h.Settle();
    for (int id : AllFieldIds()) {
        ValueField* f = h.window->Field(id);
        QCOMPARE(h.Text(id), known.at(id));
        if (known.at(id) == QStringLiteral("ERR")) {
            QVERIFY(!f->stale());
            continue;
        }
        QVERIFY2(f->stale(), qPrintable(QString::number(id)));
        QCOMPARE(f->TextColour(), ValueField::kStaleColour);
        QVERIFY2(f->toolTip().contains(QStringLiteral("last read at ")) &&
                     f->toolTip().contains(QStringLiteral("not read since: HORIX_PTR_")),
                 qPrintable(f->toolTip()));
        if (h.window->Grid()->FindItemByData(id)) {
            QCOMPARE(h.Row(id), known.at(id));
            QVERIFY(h.window->Grid()->IsStale(id));
        }
    }
    QVERIFY(h.notices.notices.empty());

    h.sim.Ctl({"fault", "fail=0"}, &ctl);
    h.timers->Fire(MainWindow::kRefreshTimer);
    h.Settle();
    for (int id : AllFieldIds()) QVERIFY2(!h.window->Field(id)->stale(), qPrintable(QString::number(id)));
    QVERIFY(!h.window->Field(GrandmasterIdentity())->toolTip().contains(QStringLiteral("last read at")));
    QCOMPARE(h.Row(GrandmasterIdentity()), h.Text(GrandmasterIdentity()));
}

void MainWindowTest::boardPauseAndResumeRefresh() {
    Harness h(false);
    QVERIFY(h.ok);
    h.window->show();
    QVERIFY(h.window->Viewer());
    emit h.window->Viewer()->updateStarting();
    QVERIFY(!h.timers->IsActive(MainWindow::kRefreshTimer));
    QVERIFY(!h.timers->Fire(MainWindow::kRefreshTimer));
    QCOMPARE(h.Text(GrandmasterIdentity()), QStringLiteral("-"));

    emit h.window->Viewer()->updateEnded();
    QCOMPARE(h.timers->Period(MainWindow::kRefreshTimer), 1000);
    QVERIFY(h.timers->Fire(MainWindow::kRefreshTimer));
    h.Settle();
    QVERIFY(h.Text(GrandmasterIdentity()) != QStringLiteral("-"));
}

void MainWindowTest::windowMenuRunsTheAboutBox() {
    Harness h(false);
    QVERIFY(h.ok);
    h.window->show();
    QAction* about = nullptr;
    for (QAction* a : h.window->WindowMenu()->actions())
        if (a->text() == QStringLiteral("&About Lumetra...")) about = a;
    QVERIFY(about);
    about->trigger();
    about->trigger();
    QCOMPARE(h.aboutRuns, (std::vector<QString>{"About Lumetra", "About Lumetra"}));
}

void MainWindowTest::gridDoubleClickOpensTheRowsEditor() {
    for (bool serial : {false, true}) {
        Harness h(serial);
        QVERIFY(h.ok);
        h.window->show();
        std::vector<int> opened;
        for (int id : {main_controls::kModifyUnit, main_controls::kModifyEthernet, main_controls::kModifyMac,
                       main_controls::kModifyUserDescription, main_controls::kModifyPortState,
                       main_controls::kModifyPortSettings})
            h.window->SetCommandHandler(id, [&opened, id] { opened.push_back(id); });
        PropertyGrid* grid = h.window->Grid();
        emit grid->rowDoubleClicked();  // nothing selected yet
        QVERIFY(opened.empty());

        // A row of each kind: its own editor, its group's editor for a value nobody writes, or
        // none where the group has no editor; a group's title only folds and unfolds.
        struct Case {
            QTreeWidgetItem* row;
            int editor;  // 0: none
        };
        const auto valueRow = [grid](GroupId g, const char* key) { return grid->FindItemByData(ValueId(g, key)); };
        const Case cases[] = {
            {valueRow(GroupId::Unit, "priority1"), main_controls::kModifyUnit},
            {valueRow(GroupId::Ethernet, "ip_address"), main_controls::kModifyEthernet},
            {valueRow(GroupId::Ethernet, "current_ip"), main_controls::kModifyEthernet},
            {valueRow(GroupId::Ethernet, "mac_address"), main_controls::kModifyMac},
            {valueRow(GroupId::ModuleInfo, "ptp_version"), main_controls::kModifyUserDescription},
            {valueRow(GroupId::PortState, "state"), main_controls::kModifyPortState},
            {valueRow(GroupId::PortSettings, "port_number"), main_controls::kModifyPortSettings},
            {valueRow(GroupId::PortSettings, "port_number")->parent(), 0},
            {valueRow(GroupId::Grandmaster, "clock_class"), 0},
            {valueRow(GroupId::ClockProperties, "steps_removed"), 0},
        };
        for (const Case& c : cases) {
            const QString name = c.row->text(0);
            opened.clear();
            grid->scrollToItem(c.row);
            const QPoint at = grid->visualItemRect(c.row).center();
            // A click selects and opens nothing; a double click opens the editor.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QVERIFY(c.row->isSelected());
            QVERIFY(opened.empty());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(opened, c.editor ? std::vector<int>{c.editor} : std::vector<int>{});
            // The row keeps its name.
            QCOMPARE(c.row->text(0), name);
        }
        if (!serial) continue;
        // Where values are read on request, a group's "Refresh" row reads that group.
        QTreeWidgetItem* refresh = valueRow(GroupId::Unit, "priority1")->parent()->child(0);
        QCOMPARE(refresh->text(0), QStringLiteral("Refresh"));
        grid->setCurrentItem(refresh);
        emit grid->rowDoubleClicked();
        h.Settle();
        QVERIFY(h.Text(ValueId(GroupId::Unit, "priority1")) != QStringLiteral("-"));
        QCOMPARE(h.Text(GrandmasterIdentity()), QStringLiteral("-"));
        QCOMPARE(refresh->text(0), QStringLiteral("Refresh"));
    }
}

void MainWindowTest::menusShowShortcutsAndMnemonics() {
    for (bool serial : {false, true}) {
        Harness h(serial);
        QVERIFY(h.ok);
        h.window->show();
        QMenuBar* bar = qobject_cast<QMenuBar*>(h.window->layout()->menuBar());
        QVERIFY(bar);
        std::set<QString> keys;
        std::set<QChar> menuKeys;
        int entries = 0;
        for (QAction* menuAction : bar->actions()) {
            QMenu* menu = menuAction->menu();
            QVERIFY(menu);
            QVERIFY(menuKeys.insert(menuAction->text().at(menuAction->text().indexOf(QLatin1Char('&')) + 1).toLower()).second);
            std::set<QChar> mnemonics;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || !a->isVisible()) continue;
                ++entries;
                const QString what = menu->title() + QLatin1Char(' ') + a->text();
                const int amp = a->text().indexOf(QLatin1Char('&'));
                QVERIFY2(amp >= 0 && mnemonics.insert(a->text().at(amp + 1).toLower()).second, qPrintable(what));
                QVERIFY2(!a->shortcut().isEmpty(), qPrintable(what));
                QVERIFY2(keys.insert(a->shortcut().toString()).second, qPrintable(what));
            }
        }
        // The settings editors (the commands' test sees that every one is there), and the
        // window's own commands.
        QVERIFY(entries > h.window->SettingsMenu()->actions().size());
        // "Refresh All" (F5) is offered only where values are read on request.
        bool refreshAll = false;
        for (QAction* a : h.window->WindowMenu()->actions())
            if (a->shortcut() == QKeySequence(Qt::Key_F5)) refreshAll = a->isVisible();
        QCOMPARE(refreshAll, serial);
    }
}

void MainWindowTest::hiddenAutomaticRefreshBoxDrivesTimer1() {
    Harness h(false);
    QVERIFY(h.ok);
    h.window->show();
    auto* box = qobject_cast<QCheckBox*>(h.window->Control(main_controls::kAutoRefresh));
    QVERIFY(box && !box->isVisible());
    box->click();
    h.Settle();
    QVERIFY(h.Text(GrandmasterIdentity()) != QStringLiteral("-"));
    QCOMPARE(h.timers->Period(MainWindow::kRefreshTimer), 30000);
    box->click();
    QVERIFY(!h.timers->IsActive(MainWindow::kRefreshTimer));
}

void MainWindowTest::serialStartShowsRedDashesAndRefreshRows() {
    Harness h(true);
    QVERIFY(h.ok);
    h.window->show();
    QCOMPARE(h.window->windowTitle(),
             QStringLiteral("PTP Module Information - ") + QString::fromStdString(h.sim.SerialPath()));
    QCOMPARE(h.timers->Period(MainWindow::kDrainTimer), 100);
    QVERIFY(!h.timers->IsActive(MainWindow::kRefreshTimer));
    QVERIFY(h.timers->Fire(MainWindow::kDrainTimer));
    h.Settle();

    for (int id : AllFieldIds()) {
        QCOMPARE(h.Text(id), QStringLiteral("-"));
        QCOMPARE(h.window->Field(id)->TextColour(), QColor(255, 63, 63));
    }
    PropertyGrid* grid = h.window->Grid();
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = grid->topLevelItem(i);
        QCOMPARE(g->child(0)->text(0), QStringLiteral("Refresh"));
        for (int c = 1; c < g->childCount(); ++c) QCOMPARE(g->child(c)->text(1), QStringLiteral(" "));
    }
    using namespace main_controls;
    for (int id : {kSingleRefresh, kGrandmasterPicture, kParentPicture, kClockQualityPicture, kTimePropertiesPicture,
                   kUnitPicture, kPortSettingsPicture, kEthernetPicture, kPortStatePicture, kModuleInfoPicture,
                   kClockPropertiesPicture})
        QVERIFY2(h.window->Control(id)->isVisible(), qPrintable(QString::number(id)));
    for (int id : {kAutoRefresh, kClockSettingsPicture, kPpsPicture, kTodPicture})
        QVERIFY2(!h.window->Control(id)->isVisible(), qPrintable(QString::number(id)));
}

void MainWindowTest::serialSingleRefreshFillsEveryGroup() {
    Harness h(true);
    QVERIFY(h.ok);
    h.window->show();
    QTest::mouseClick(qobject_cast<QAbstractButton*>(h.window->Control(main_controls::kSingleRefresh)),
                      Qt::LeftButton);
    h.Settle();
    for (int id : AllFieldIds()) {
        QVERIFY2(h.Text(id) != QStringLiteral("-") && h.Text(id) != QStringLiteral("ERR"),
                 qPrintable(QStringLiteral("%1: %2").arg(id).arg(h.Text(id))));
        if (h.window->Grid()->FindItemByData(id)) QCOMPARE(h.Row(id), h.Text(id));
    }
    const lumetra::GroupValues unit = h.OnWorker(
        [](lumetra::ModuleConnection& c) { return lumetra::ReadGroup(c, lumetra::Group(GroupId::Unit)); });
    QCOMPARE(h.Text(ValueId(GroupId::Unit, "identity")), QString::fromStdString(unit.texts[0]));
    QCOMPARE(h.window->Grid()->topLevelItem(0)->child(0)->text(1),
             QStringLiteral("DoubleClick To Refresh"));
    // F5 does what "Single Refresh" does.
    int refreshes = 0;
    QObject::connect(h.window.get(), &MainWindow::refreshed, [&refreshes] { ++refreshes; });
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    QTest::keyClick(h.window.get(), Qt::Key_F5);
    h.Settle();
    QCOMPARE(refreshes, 1);
}

void MainWindowTest::serialPicture1093RefreshesEthernetAndMac() {
    Harness h(true);
    QVERIFY(h.ok);
    h.window->show();
    QTest::mouseClick(h.window->Control(main_controls::kEthernetPicture), Qt::LeftButton, {}, QPoint(6, 6));
    h.Settle();
    for (const char* key : {"dhcp_enabled", "mac_address", "ip_address", "netmask", "gateway", "current_ip",
                            "current_netmask", "current_gateway"}) {
        const int id = ValueId(GroupId::Ethernet, key);
        QVERIFY2(h.Text(id) != QStringLiteral("-") && h.Text(id) != QStringLiteral("ERR"), key);
    }
    QCOMPARE(h.Text(ValueId(GroupId::Ethernet, "current_netmask")), QStringLiteral("---.---.---.---"));
    QVERIFY(h.Text(ValueId(GroupId::Ethernet, "mac_address")).count(QLatin1Char(':')) >= 5);
    for (int id : {ValueId(GroupId::Grandmaster, "identity"), ValueId(GroupId::Unit, "identity"),
                   ValueId(GroupId::ModuleInfo, "ptp_version"), ValueId(GroupId::PortSettings, "port_number"),
                   ValueId(GroupId::TimeProperties, "utc_offset"), ValueId(GroupId::PortState, "number"),
                   ValueId(GroupId::ClockProperties, "steps_removed")})
        QCOMPARE(h.Text(id), QStringLiteral("-"));
}

void MainWindowTest::windowFollowsItsLayoutAndShowsEveryDigit() {
    for (bool serial : {false, true}) {
        Harness h(serial);
        QVERIFY(h.ok);
        QWidget* window = h.window.get();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // A page of 802 by 335 dialog units of the window's own font (less the side margins),
        // under the menu bar and over the status line, which keeps its room whether it shows
        // something or not. The window fits its screen; where it is smaller than the page, the
        // page scrolls, and it can be made no larger than the page.
        const lumetra::ui::DialogUnits du(window->font());
        const QWidget* menu = window->layout()->menuBar();
        QVERIFY(menu && menu->isVisible());
        const QWidget* statusLine = window->findChild<QWidget*>(QStringLiteral("statusLine"));
        QVERIFY(statusLine);
        auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("mainScroll"));
        QVERIFY(scroll);
        QWidget* page = scroll->widget();
        QCOMPARE(page->size(), QSize(du.X(798) - du.X(6), du.Y(335)));
        const QSize whole = du.Size(802, 335) + QSize(0, menu->height() + statusLine->height());
        QCOMPARE(window->maximumSize(), whole.expandedTo(window->size()));
        QVERIFY(window->screen()->availableGeometry().size().boundedTo(window->size()) == window->size());
        // The grid can always be scrolled into view.
        QWidget* gridOnPage = h.window->Control(main_controls::kGrid);
        QVERIFY(gridOnPage);
        scroll->ensureWidgetVisible(gridOnPage, 0, 0);
        const QRect gridInView(gridOnPage->mapTo(scroll->viewport(), QPoint(0, 0)), gridOnPage->size());
        QVERIFY(scroll->viewport()->rect().intersects(gridInView));
        // At its largest the window shows the whole page without scrolling.
        window->resize(window->maximumSize());
        window->layout()->activate();
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        const auto inPage = [page](const QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };

        // Every control shown lies wholly in the window or its page, and nothing is over the
        // grid.
        const QWidget* grid = h.window->Control(main_controls::kGrid);
        QVERIFY(grid && grid->isVisible());
        const auto inWindow = [window](const QWidget* w) {
            return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
        };
        int shown = 0;
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->window() != window) continue;
            ++shown;
            if (page->isAncestorOf(w))
                QVERIFY2(page->rect().contains(inPage(w)), qPrintable(w->objectName()));
            else
                QVERIFY2(window->rect().contains(inWindow(w)), qPrintable(w->objectName()));
            if (w->parentWidget() == grid->parentWidget() && w != grid)
                QVERIFY2(!inPage(w).intersects(inPage(grid)), qPrintable(w->objectName()));
        }
        QVERIFY(shown > 100);

        // A signed 64-bit offset from master and mean path delay show whole, in any font.
        const int offset = ValueId(GroupId::ClockProperties, "offset_from_master");
        const int delay = ValueId(GroupId::ClockProperties, "mean_path_delay");
        for (int id : {offset, delay}) {
            ValueField* f = h.window->Field(id);
            f->UpdateText(QStringLiteral("-9223372036854775808"));
            QVERIFY2(!f->IsElided(), qPrintable(QString::number(id)));
            QCOMPARE(f->ShownText(), QStringLiteral("-9223372036854775808"));
        }
        // A text longer than its field ends in "…" and is whole in the tooltip.
        ValueField* identity = h.window->Field(GrandmasterIdentity());
        const QString longText = QString(200, QLatin1Char('W'));
        identity->UpdateText(longText);
        QVERIFY(identity->IsElided());
        QVERIFY(identity->ShownText().endsWith(QChar(0x2026)));
        QCOMPARE(identity->toolTip(), longText);

        if (serial) {
            // The module's own values, beyond 32 bits, through a refresh.
            bool ctl = false;
            h.sim.Ctl({"offset", "-123456789012345"}, &ctl);
            QVERIFY(ctl);
            h.sim.Ctl({"delay", "9876543210123"}, &ctl);
            QVERIFY(ctl);
            QTest::mouseClick(qobject_cast<QAbstractButton*>(h.window->Control(main_controls::kSingleRefresh)),
                              Qt::LeftButton);
            h.Settle();
            // The emulator lets both wander a little around what was set.
            const std::pair<int, qlonglong> set[] = {{offset, -123456789012345LL}, {delay, 9876543210123LL}};
            for (const auto& [id, value] : set) {
                bool number = false;
                const qlonglong shown = h.Text(id).toLongLong(&number);
                QVERIFY2(number && std::llabs(shown - value) < 1000000, qPrintable(h.Text(id)));
                QCOMPARE(h.Text(id), QString::number(shown));
            }
            QVERIFY(!h.window->Field(offset)->IsElided());
            QVERIFY(!h.window->Field(delay)->IsElided());
        }

        // The status line shows below the groups, moving none of them.
        const QRect gridBefore = inWindow(grid);
        const QSize sizeBefore = window->size();
        QLabel* status = h.window->ConnectionStatus();
        status->setText(QStringLiteral("Board connection lost at 12:00:00; opening it again every second"));
        status->show();
        window->layout()->activate();
        QVERIFY(status->isVisible());
        QVERIFY(window->rect().contains(inWindow(status)));
        QCOMPARE(inWindow(grid), gridBefore);
        QCOMPARE(window->size(), sizeBefore);
        QVERIFY(inWindow(status).top() > gridBefore.bottom());
    }
}

QTEST_MAIN(MainWindowTest)
void MainWindowTest::layoutMakesRoomForRowsTheTemplateDoesNotHold() {
    using lumetra::ui::DuRect;
    const auto boxes = lumetra::ui::MainWindowBoxes();
    const auto commands = lumetra::ui::MainWindowCommandButtons();
    const auto boxOf = [&boxes](GroupId g) {
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].group == g) return i;
        qFatal("no box");
    };
    const auto same = [](const DuRect& a, const DuRect& b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    };

    // The groups as described fill the template exactly.
    const lumetra::ui::MainWindowPlaces described = lumetra::ui::PlaceMainWindow();
    for (std::size_t i = 0; i < boxes.size(); ++i) QVERIFY(same(described.boxes[i], boxes[i].rect));
    for (std::size_t i = 0; i < commands.size(); ++i) QVERIFY(same(described.commands[i], commands[i].rect));
    QCOMPARE(described.heightDu, 335);
    QVERIFY(same(described.grid, {660, 6, 138, 324}));

    // One group with more rows: its box grows by what the rows need beyond the template's room,
    // what is below it in its column moves down as far, and the window grows only where the
    // lowest control does.
    struct Case {
        GroupId group;
        int moreRows;
        int growth;                      // of the group's box
        std::vector<GroupId> movedBoxes;  // down by `growth`
        bool commandsMove;
        int heightDu;
    } cases[] = {
        {GroupId::Unit, 1, 12, {GroupId::ClockSettings, GroupId::ModuleInfo}, false, 335},
        {GroupId::Grandmaster, 1, 6, {GroupId::Parent, GroupId::ClockQuality}, true, 341},
        {GroupId::Ethernet, 1, 6, {GroupId::TimeProperties, GroupId::PortState}, false, 341},
        {GroupId::TimeProperties, 2, 24, {GroupId::PortState}, false, 359},
        {GroupId::ClockProperties, 1, 12, {}, false, 335},
    };
    for (const Case& c : cases) {
        const QByteArray what = lumetra::Group(c.group).key;
        std::vector<int> rows;
        for (const auto& b : boxes) rows.push_back(int(lumetra::Group(b.group).fields.size()));
        rows[boxOf(c.group)] += c.moreRows;
        const lumetra::ui::MainWindowPlaces p = lumetra::ui::PlaceMainWindow(rows);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            DuRect want = boxes[i].rect;
            if (boxes[i].group == c.group) want.h += c.growth;
            if (std::find(c.movedBoxes.begin(), c.movedBoxes.end(), boxes[i].group) != c.movedBoxes.end())
                want.y += c.growth;
            QVERIFY2(same(p.boxes[i], want), what + " moved " + lumetra::Group(boxes[i].group).key);
        }
        for (std::size_t i = 0; i < commands.size(); ++i)
            QCOMPARE(p.commands[i].y, commands[i].rect.y + (c.commandsMove ? c.growth : 0));
        QCOMPARE(p.autoRefresh.y, 318 + (c.commandsMove ? c.growth : 0));
        QVERIFY2(p.heightDu == c.heightDu, what);
        QCOMPARE(p.grid.h, 324 + c.heightDu - 335);
    }
}

#include "main_window_test.moc"
