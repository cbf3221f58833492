// SPDX-License-Identifier: MIT
// Start-up: the choice, the board open and close, the COM port, and the command line.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "control_id.h"
#include "control_ids.h"
#include "lumetra_app.h"
#include "main_window.h"
#include "connection_dialog.h"
#include "notifier.h"
#include "remembered_connection.h"

using lumetra::NoticeIcon;
using lumetra::RecordingNotifier;
using lumetra::ui::ConnectionDialog;
using lumetra::ui::LumetraApp;
using lumetra::ui::MainWindow;
using lumetra::ui::ScriptedRunner;
namespace choice_controls = lumetra::ui::choice_controls;

namespace {

// The fake's board: no connection behind it, so the board viewer's reads fail at once. The
// library keeps data of its own after the public part of every board it opens; the room
// stands in for it.
struct FakeBoardStorage {
    // Must stay the first member: what the library keeps past the end of the public part then
    // falls into `room`, inside the same object. Swapped, it would land beyond the storage.
    HORIX_BoardObj pub{-1, 0, 0};
    std::int64_t room[4]{};
};

// The board library's open and close, counted, with the status each should give.
struct FakeBoard {
    // Open and Close are static and have no object to keep state in, so the statuses and the
    // records are static too and outlive a case. A case that uses them calls Reset first.
    static inline int openStatus = 0;
    static inline int closeStatus = 0;
    static inline std::vector<std::string> opened;
    static inline std::vector<HORIX_BoardObj*> closed;
    // Filled in step with `opened` and `closed`, so equal indices belong to the same call. No lock
    // guards the lists; the cases look at them after InitInstance has returned.
    static inline std::vector<std::thread::id> openedOn, closedOn;
    static inline FakeBoardStorage storage;
    // A reference, not a copy: the pointer given out has to point into `storage`, or there would
    // be no room behind it.
    static inline HORIX_BoardObj& board = storage.pub;

    // Sets the status of the coming calls and forgets the recorded ones. `storage` itself is left
    // as it is.
    static void Reset(int openRc, int closeRc) {
        openStatus = openRc;
        closeStatus = closeRc;
        opened.clear();
        closed.clear();
        openedOn.clear();
        closedOn.clear();
    }
    // The name is recorded before the status counts, so a refused open shows in `opened` as well.
    // A status other than 0 gives a null board.
    static int Open(HORIX_BoardObj** out, const char* name) {
        opened.emplace_back(name);
        openedOn.push_back(std::this_thread::get_id());
        *out = openStatus == 0 ? &board : nullptr;
        return openStatus;
    }
    // Keeps the pointer, so that a case can check that the board closed is the one Open gave out.
    // A failing status does not keep the call out of the record.
    static int Close(HORIX_BoardObj* b) {
        closed.push_back(b);
        closedOn.push_back(std::this_thread::get_id());
        return closeStatus;
    }
    static lumetra::ui::BoardApi Api() { return {Open, Close}; }
};

// What the scripted user does in the choice dialog.
struct Choice {
    // With the result alone, the script leaves the dialog's fields and options as it finds them.
    explicit Choice(int r, bool s = false, QString b = {}, QString i = {})
        : result(r), serial(s), board(std::move(b)), instance(std::move(i)) {}
    // Handed back as the outcome of the dialog: Accepted, Rejected or kDialogFailed.
    int result;
    bool serial;
    // A null text leaves its field untouched; an empty text that is not null would clear it.
    QString board, instance;
};

// What was seen of the main window when it ran.
struct Seen {
    int choiceRuns = 0;
    int windowRuns = 0;
    QString caption;
    // Stays false when no window ran, so a check for false means something only beside one of
    // `windowRuns`.
    bool serialControls = false;
    QString grid0;
};

// A control of the connection choice dialog `d`, or null.
template <class W>
W* ChoiceControl(QDialog& d, int id) {
    // qobject_cast passes a null on, so the result is null both for an id that is not there and
    // for a control of another type.
    return qobject_cast<W*>(lumetra::ui::FindControl(&d, id));
}

// The runner and the notifier go in by address, so they must outlive the app. The cases declare
// them before it, which makes them go after it.
lumetra::ui::UiSeams Seams(ScriptedRunner& runner, RecordingNotifier& notices) {
    return {&runner, &notices, &lumetra::SystemClock(),
            [] { return std::make_unique<lumetra::ui::ManualTimerHost>(); }};
}

// One script serves all the dialogs of a run and tells them apart by their type. The choice is
// copied into it, but `seen` is held by reference and has to outlive the runner.
ScriptedRunner::Script Script(const Choice& c, Seen& seen) {
    return [c, &seen](QDialog& d) -> int {
        if (qobject_cast<ConnectionDialog*>(&d)) {
            ++seen.choiceRuns;
            if (c.serial) {
                // A real click rather than setChecked, so that the button emits clicked() as it
                // does for a user.
                QTest::mouseClick(ChoiceControl<QAbstractButton>(d, choice_controls::kSerialOption),
                                  Qt::LeftButton);
            }
            if (!c.board.isNull())
                ChoiceControl<QLineEdit>(d, choice_controls::kBoardEdit)->setText(c.board);
            if (!c.instance.isNull())
                ChoiceControl<QLineEdit>(d, choice_controls::kInstanceEdit)->setText(c.instance);
            // The fields have been filled in whatever the result is. That lets a case show that
            // typed values are ignored when the dialog is not accepted.
            return c.result;
        }
        if (auto* window = qobject_cast<MainWindow*>(&d)) {
            ++seen.windowRuns;
            // Caption and visibility are read here, while the window is running; the cases see the
            // copies in `seen` afterwards.
            seen.caption = window->windowTitle();
            // isVisible() also needs the window itself to be shown, so true says that the control
            // is on screen and not merely that it was not hidden.
            seen.serialControls = window->Control(lumetra::ui::main_controls::kSingleRefresh)->isVisible();
            return QDialog::Rejected;
        }
        return QDialog::Rejected;
    };
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // The remembered connection lives in Qt's test settings, cleared before every case.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each data row as well, so no case starts with a connection that an
    // earlier one chose.
    void init() { QSettings(QStringLiteral("Lumetra"), QStringLiteral("lumetra")).clear(); }
    void theLastConnectionIsOfferedAgain();
    void rememberedValuesAreCheckedOneByOne_data();
    void rememberedValuesAreCheckedOneByOne();
    void cancelOpensNothingAndShowsNothing();
    void failingOpenShowsPathInstanceAndStatus();
    void failingOpenThroughTheLibrary();
    void boardModeRunsTheWindowAndClosesTheBoard();
    void boardIsOpenedAndClosedOnceOnItsOwnThreadWithoutABox();
    void dialogThatNeverAppearedMeansBoardZero();
    void serialModeNeverTouchesTheBoard();
    void portThatCannotOpenStillShowsTheWindow();
    void commandLineSkipsTheDialog();
    void commandLineArguments_data();
    void commandLineArguments();
};

// Starts the program three times without clearing the settings in between. What one start chooses,
// the dialog of the next must offer.
void StartupTest::theLastConnectionIsOfferedAgain() {
    FakeBoard::Reset(0, 0);
    // Two ports, so that choosing the second can be told from the default, which is the first.
    const auto ports = [] { return std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB1"}; };
    // What the dialog offers at its start, each time it runs.
    struct Offered {
        QString board, instance, port;
        bool serial = false;
    };
    // Entry i is what start i found, so it shows the choice made by start i - 1.
    std::vector<Offered> offered;
    // Each run: look at the start, then choose (board 3/1, or the serial line on ttyUSB1).
    const auto run = [&](bool chooseSerial) {
        // Notifier, runner and app are new for each start, so the choice can't travel in them. The
        // notices go unchecked here: whether the chosen port opens depends on the machine.
        RecordingNotifier notices;
        ScriptedRunner runner([&](QDialog& d) -> int {
            // The main window comes through the same script. It is dismissed before anything is
            // recorded, which keeps `offered` at one entry a start.
            if (!qobject_cast<ConnectionDialog*>(&d)) return QDialog::Rejected;
            // Taken before the clicks below, which would overwrite what the dialog offered.
            offered.push_back({ChoiceControl<QLineEdit>(d, choice_controls::kBoardEdit)->text(),
                               ChoiceControl<QLineEdit>(d, choice_controls::kInstanceEdit)->text(),
                               ChoiceControl<QComboBox>(d, choice_controls::kPortList)->currentText(),
                               ChoiceControl<QRadioButton>(d, choice_controls::kSerialOption)->isChecked()});
            if (chooseSerial) {
                QTest::mouseClick(ChoiceControl<QAbstractButton>(d, choice_controls::kSerialOption), Qt::LeftButton);
                ChoiceControl<QComboBox>(d, choice_controls::kPortList)->setCurrentIndex(1);
            } else {
                // Clicked even though it is the default at first: by the third start the dialog
                // opens with the serial option set.
                QTest::mouseClick(ChoiceControl<QAbstractButton>(d, choice_controls::kBoardOption), Qt::LeftButton);
                ChoiceControl<QLineEdit>(d, choice_controls::kBoardEdit)->setText(QStringLiteral("3"));
                ChoiceControl<QLineEdit>(d, choice_controls::kInstanceEdit)->setText(QStringLiteral("1"));
            }
            return QDialog::Accepted;
        });
        LumetraApp app(Seams(runner, notices), FakeBoard::Api(), ports);
        app.InitInstance();
    };
    run(false);
    run(true);
    run(false);
    // A failed QCOMPARE leaves the function, so the indexing below is reached with three entries
    // present.
    QCOMPARE(offered.size(), std::size_t{3});
    // Nothing remembered yet: the board option, board 0, instance 0, the first port.
    QCOMPARE(offered[0].board, QStringLiteral("0"));
    QCOMPARE(offered[0].instance, QStringLiteral("0"));
    QVERIFY(!offered[0].serial);
    QCOMPARE(offered[0].port, QStringLiteral("/dev/ttyS0"));
    // Board 3, instance 1 were chosen.
    QCOMPARE(offered[1].board, QStringLiteral("3"));
    QCOMPARE(offered[1].instance, QStringLiteral("1"));
    QVERIFY(!offered[1].serial);
    // The serial line on the second port was chosen.
    QVERIFY(offered[2].serial);
    QCOMPARE(offered[2].port, QStringLiteral("/dev/ttyUSB1"));
}

void StartupTest::rememberedValuesAreCheckedOneByOne_data() {
    // Each row fills the columns in this order, and the test fetches them by these names.
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("instance");
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("port");
    // The values are variants, so that a row can store a number, a flag, a text or a list under
    // the same key.
    const auto stored = [](QVariant board, QVariant instance, QVariant serial, QVariant port) {
        return QVariantMap{{QStringLiteral("connection/board"), board},
                           {QStringLiteral("connection/instance"), instance},
                           {QStringLiteral("connection/serial"), serial},
                           {QStringLiteral("connection/port"), port}};
    };
    const QString usb = QStringLiteral("/dev/ttyUSB1");
    // As the earlier versions wrote them (numbers and a flag) and as this one does (texts).
    QTest::newRow("numbers") << stored(3, 1, true, usb) << 3 << 1 << true << usb;
    // 9999 and 255 are the highest board and instance that are kept; the next row goes one above
    // both.
    QTest::newRow("texts") << stored("9999", "255", "false", usb) << 9999 << 255 << false << usb;
    // A value that does not hold falls back alone; the others are kept.
    QTest::newRow("beyond the ranges") << stored(10000, 256, true, usb) << 0 << 0 << true << usb;
    QTest::newRow("negative") << stored(-3, -1, true, usb) << 0 << 0 << true << usb;
    // Neither text may be read as a number, as 16 or as 100, and "yes" does not count as true. The
    // port beside them is still kept.
    QTest::newRow("not decimal") << stored("0x10", "1e2", "yes", usb) << 0 << 0 << false << usb;
    // 4294967297 is 2^32 + 1. Cut down to 32 bits it would become 1, a valid instance, so the
    // expected 0 shows that it is refused and not truncated.
    QTest::newRow("beyond int") << stored("99999999999", "4294967297", "true", usb) << 0 << 0 << true << usb;
    // The lists in board and port fall back to 0 and to no port, while the plain instance 2
    // between them is kept.
    QTest::newRow("a list") << stored(QStringList{"1", "2"}, 2, true, QStringList{"/dev/ttyS0", "/dev/ttyS1"}) << 0
                            << 2 << true << QString();
    QTest::newRow("escape in the port") << stored(1, 0, true, QStringLiteral("/dev/tty\x1b[2J")) << 1 << 0 << true
                                        << QString();
    // 0x9b lies above the ASCII range, so a check for characters below 0x20 would miss it. It is
    // added as a QChar because in a literal \x9b2 would be read as one escape, 2 being a hex
    // digit.
    QTest::newRow("C1 control in the port") << stored(1, 0, true, QStringLiteral("/dev/tty") + QChar(0x9b) + "2J")
                                            << 1 << 0 << true << QString();
    // One character above the limit drops the whole port; it is not shortened to 200.
    QTest::newRow("port too long") << stored(1, 0, true, QString(201, QLatin1Char('a'))) << 1 << 0 << true << QString();
    QTest::newRow("port at its longest") << stored(1, 0, true, QString(200, QLatin1Char('a'))) << 1 << 0 << true
                                         << QString(200, QLatin1Char('a'));
    // With no keys in the file, each field takes its default.
    QTest::newRow("nothing stored") << QVariantMap{} << 0 << 0 << false << QString();
}

// Takes each row through a real settings file instead of handing the values over directly, so they
// arrive in the form a file gives them.
void StartupTest::rememberedValuesAreCheckedOneByOne() {
    QFETCH(QVariantMap, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lumetra.conf"));
    {
        // The inner scope matters: the writer's destructor puts pending values on disk before the
        // reader opens the file. An INI file keeps no types, so 3 and true come back as the texts
        // "3" and "true".
        QSettings writer(path, QSettings::IniFormat);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) writer.setValue(it.key(), it.value());
    }
    // Read back from the file, as the next start does.
    const QSettings reader(path, QSettings::IniFormat);
    const lumetra::ui::RememberedConnection got = lumetra::ui::LoadRememberedConnection(reader);
    // QTEST compares with the current row's column of that name, so the four expected values need
    // no QFETCH.
    QTEST(got.board, "board");
    QTEST(got.instance, "instance");
    QTEST(got.serial, "serial");
    QTEST(QString::fromStdString(got.port), "port");
}

void StartupTest::cancelOpensNothingAndShowsNothing() {
    FakeBoard::Reset(0, 0);
    Seen seen;
    ScriptedRunner runner(Script(Choice(QDialog::Rejected), seen));
    RecordingNotifier notices;
    LumetraApp app(Seams(runner, notices), FakeBoard::Api(), [] { return std::vector<std::string>{}; });
    // False here goes with a silent end: no window, no board call and no notice.
    QCOMPARE(app.InitInstance(), false);
    QCOMPARE(seen.choiceRuns, 1);
    QCOMPARE(seen.windowRuns, 0);
    QVERIFY(FakeBoard::opened.empty());
    QVERIFY(FakeBoard::closed.empty());
    QVERIFY(notices.notices.empty());
}

void StartupTest::failingOpenShowsPathInstanceAndStatus() {
    // Open will give status 1, the number that returns in the message as (1) and as rc <1>.
    FakeBoard::Reset(1, 0);
    Seen seen;
    ScriptedRunner runner(Script(Choice(QDialog::Accepted, false, "3", "1"), seen));
    RecordingNotifier notices;
    LumetraApp app(Seams(runner, notices), FakeBoard::Api(), [] { return std::vector<std::string>{}; });
    // The message names the board as this system does, not as the driver's open is given it.
    const QByteArray dirBefore = qgetenv("HORIX_DEVICE_DIR");
    // With the variable unset the path in the message starts with /run/horix; a value from the
    // environment would change the expected text.
    qunsetenv("HORIX_DEVICE_DIR");
    QCOMPARE(app.InitInstance(), false);
    // qgetenv gives an empty array for an unset variable too, so in that case the variable simply
    // stays unset.
    if (!dirBefore.isEmpty()) qputenv("HORIX_DEVICE_DIR", dirBefore);
    // The literal reads \\.\horixpci3 once its escapes are resolved, while the message below names
    // /run/horix/horixpci3. One entry also means that the failed open was not tried again.
    QCOMPARE(FakeBoard::opened, (std::vector<std::string>{"\\\\.\\horixpci3"}));
    // A board that did not open must not be closed.
    QVERIFY(FakeBoard::closed.empty());
    QCOMPARE(seen.windowRuns, 0);
    QCOMPARE(notices.notices.size(), std::size_t{1});
    // The endpoint and why first, whatever this machine has at the path; the quoted line last.
    const std::string& text = notices.notices[0].text;
    const std::string first = "Cannot open board 3 (/run/horix/horixpci3: ";
    const std::string last = ".\n\nCould not open </run/horix/horixpci3> (1): rc <1>";
    QCOMPARE(text.substr(0, first.size()), first);
    // The reason in the middle depends on the machine, so the two ends are compared and the rest
    // is left open. The size test comes first because a shorter text would make the unsigned
    // subtraction wrap, and compare would throw.
    QVERIFY(text.size() > last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0);
    QCOMPARE(notices.notices[0].icon, NoticeIcon::Error);
    QCOMPARE(app.ExitStatus(), 1);
}

void StartupTest::failingOpenThroughTheLibrary() {
    // No endpoint for board 3 in an empty device dir: the real library refuses the open.
    QTemporaryDir dir;
    // Set before InitInstance, since the path is worked out during the open.
    qputenv("HORIX_DEVICE_DIR", dir.path().toLocal8Bit());
    Seen seen;
    ScriptedRunner runner(Script(Choice(QDialog::Accepted, false, "3", "1"), seen));
    RecordingNotifier notices;
    LumetraApp app(Seams(runner, notices), lumetra::ui::LibraryBoardApi(),
                     [] { return std::vector<std::string>{}; });
    app.InitInstance();
    // Done ahead of the checks, because a failed one returns at once and would leave the variable
    // set for the cases that follow.
    qunsetenv("HORIX_DEVICE_DIR");
    QCOMPARE(notices.notices.size(), std::size_t{1});
    const std::string path = dir.path().toStdString() + "/horixpci3";
    // The whole text can be compared here: the directory is empty, so the reason is known in
    // advance.
    QCOMPARE(notices.notices[0].text, "Cannot open board 3 (" + path + ": No such file or directory).\n\nCould not open <" +
                                          path + "> (1): rc <1>");
    QCOMPARE(seen.windowRuns, 0);
}

void StartupTest::boardModeRunsTheWindowAndClosesTheBoard() {
    FakeBoard::Reset(0, 0);
    Seen seen;
    ScriptedRunner runner(Script(Choice(QDialog::Accepted, false, "3", "1"), seen));
    RecordingNotifier notices;
    LumetraApp app(Seams(runner, notices), FakeBoard::Api(), [] { return std::vector<std::string>{}; });
    app.InitInstance();
    QCOMPARE(seen.windowRuns, 1);
    // The caption ends in board and instance, here the typed 3 and 1.
    QCOMPARE(seen.caption, QStringLiteral("PTP Module Information - 3-1"));
    QVERIFY(!seen.serialControls);
    // Compares the whole list, so it demands exactly one close and the very pointer that Open gave
    // out.
    QCOMPARE(FakeBoard::closed, (std::vector<HORIX_BoardObj*>{&FakeBoard::board}));
    QVERIFY(notices.notices.empty());
    QCOMPARE(app.ExitStatus(), 0);
}

void StartupTest::boardIsOpenedAndClosedOnceOnItsOwnThreadWithoutABox() {
    // Even a close that fails is the end of the program, not news for a box.
    FakeBoard::Reset(0, 3);
    Seen seen;
    ScriptedRunner runner(Script(Choice(QDialog::Accepted), seen));
    RecordingNotifier notices;
    LumetraApp app(Seams(runner, notices), FakeBoard::Api(), [] { return std::vector<std::string>{}; });
    app.InitInstance();
    QCOMPARE(seen.windowRuns, 1);
    QVERIFY(notices.notices.empty());
    // The sizes are checked before the thread ids are indexed, and they also prove one open and
    // one close.
    QCOMPARE(FakeBoard::closed.size(), std::size_t{1});
    QCOMPARE(FakeBoard::openedOn.size(), std::size_t{1});
    // InitInstance was called on this thread, so a different id shows that the open was moved to
    // another one.
    QVERIFY(FakeBoard::openedOn[0] != std::this_thread::get_id());
    QVERIFY(FakeBoard::closedOn[0] == FakeBoard::openedOn[0]);
}

void StartupTest::dialogThatNeverAppearedMeansBoardZero() {
    FakeBoard::Reset(0, 0);
    Seen seen;
    // The user typed board 5 but the dialog reports neither OK nor Cancel.
    ScriptedRunner runner(Script(Choice(lumetra::ui::kDialogFailed, true, "5", "2"), seen));
    RecordingNotifier notices;
    LumetraApp app(Seams(runner, notices), FakeBoard::Api(), [] { return std::vector<std::string>{}; });
    app.InitInstance();
    QCOMPARE(FakeBoard::opened, (std::vector<std::string>{"\\\\.\\horixpci0"}));
    QCOMPARE(seen.caption, QStringLiteral("PTP Module Information - 0-0"));
}

void StartupTest::serialModeNeverTouchesTheBoard() {
    FakeBoard::Reset(0, 0);
    QTemporaryDir dir;
    // A path in a fresh, empty directory, so there is nothing to open under it on any machine.
    const std::string port = dir.filePath("ttyNOPE").toStdString();
    Seen seen;
    // The script clicks the serial option but picks no port, so the one listed port is used, as
    // the caption shows.
    ScriptedRunner runner(Script(Choice(QDialog::Accepted, true), seen));
    RecordingNotifier notices;
    LumetraApp app(Seams(runner, notices), FakeBoard::Api(),
                     [port] { return std::vector<std::string>{port}; });
    app.InitInstance();
    QVERIFY(FakeBoard::opened.empty());
    QVERIFY(FakeBoard::closed.empty());
    QCOMPARE(seen.windowRuns, 1);
    QCOMPARE(seen.caption, QStringLiteral("PTP Module Information - ") + QString::fromStdString(port));
    QVERIFY(seen.serialControls);
}

void StartupTest::portThatCannotOpenStillShowsTheWindow() {
    FakeBoard::Reset(0, 0);
    Seen seen;
    ScriptedRunner runner(Script(Choice(QDialog::Accepted, true), seen));
    RecordingNotifier notices;
    LumetraApp app(Seams(runner, notices), FakeBoard::Api(),
                     [] { return std::vector<std::string>{"/nonexistent/ttyS9"}; });
    app.InitInstance();
    QCOMPARE(notices.notices.size(), std::size_t{1});
    // The message as it always was, and why beside it.
    QCOMPARE(notices.notices[0].text,
             std::string("Error to open COM port.\ncannot open serial port /nonexistent/ttyS9: no such port"));
    // Unlike a board that fails to open, this is not shown as an error: the window still runs and
    // the exit status stays 0.
    QCOMPARE(notices.notices[0].icon, NoticeIcon::None);
    QCOMPARE(seen.windowRuns, 1);
    QCOMPARE(app.ExitStatus(), 0);
}

void StartupTest::commandLineSkipsTheDialog() {
    FakeBoard::Reset(0, 0);
    Seen seen;
    ScriptedRunner runner(Script(Choice(QDialog::Accepted), seen));
    RecordingNotifier notices;
    LumetraApp app(Seams(runner, notices), FakeBoard::Api(), [] { return std::vector<std::string>{}; });
    // Given before InitInstance, which then has no need to ask. The values are the serial flag,
    // board, instance and port.
    app.SetChoice({false, 2, 1, {}});
    int hooked = 0;
    app.SetWindowHook([&hooked](MainWindow&) { ++hooked; });
    app.InitInstance();
    // Had the dialog run, the script would have accepted its default, board 0. The 2-1 in the
    // caption can therefore come from SetChoice alone.
    QCOMPARE(seen.choiceRuns, 0);
    QCOMPARE(hooked, 1);
    QCOMPARE(FakeBoard::opened, (std::vector<std::string>{"\\\\.\\horixpci2"}));
    QCOMPARE(seen.caption, QStringLiteral("PTP Module Information - 2-1"));
}

// Each outcome is written as one short text, so that a single column covers all four kinds of
// result.
void StartupTest::commandLineArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("want");  // "dialog", "board B I", "serial PORT" or "error"
    QTest::newRow("no argument") << QStringList{} << "dialog";
    // Without --instance the instance is 0.
    QTest::newRow("board") << QStringList{"--board", "3"} << "board 3 0";
    QTest::newRow("board and instance") << QStringList{"--board", "3", "--instance", "1"} << "board 3 1";
    QTest::newRow("serial") << QStringList{"--serial", "/dev/ttyUSB0"} << "serial /dev/ttyUSB0";
    // A screenshot alone names no connection, so the dialog is still needed.
    QTest::newRow("screenshot only") << QStringList{"--screenshot", "a.png"} << "dialog";
    // The whole value has to be a number; the leading 3 is not taken on its own.
    QTest::newRow("board not a number") << QStringList{"--board", "3x"} << "error";
    QTest::newRow("negative board") << QStringList{"--board", "-1"} << "error";
    QTest::newRow("board without value") << QStringList{"--board"} << "error";
    QTest::newRow("both modes") << QStringList{"--board", "0", "--serial", "p"} << "error";
    // An instance belongs to a board and is refused without one.
    QTest::newRow("instance alone") << QStringList{"--instance", "1"} << "error";
    // An empty port is an error and is not treated as if the option were absent.
    QTest::newRow("empty port") << QStringList{"--serial", ""} << "error";
    QTest::newRow("unknown") << QStringList{"--bored", "1"} << "error";
}

void StartupTest::commandLineArguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, want);
    // The parser takes a full argument list, whose first entry is the program's name and not an
    // option.
    args.prepend(QStringLiteral("lumetra"));
    const lumetra::ui::CommandLine cl = lumetra::ui::ParseCommandLine(args);
    QString got;
    // The error is looked at first, since it decides the outcome whatever the choice holds. The
    // choice may be absent, so that is tested before its fields are read.
    if (!cl.error.empty())
        got = QStringLiteral("error");
    else if (!cl.choice)
        got = QStringLiteral("dialog");
    else if (cl.choice->serial)
        got = QStringLiteral("serial ") + QString::fromStdString(cl.choice->port);
    else
        got = QStringLiteral("board %1 %2").arg(cl.choice->board).arg(cl.choice->instance);
    QCOMPARE(got, want);
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
