// SPDX-License-Identifier: MIT
// The window menu's settings file commands against horix-sim, in board and serial mode: the
// file dialogs, the table of differences and the question are answered by a script.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "commands_harness.h"
#include "field_ids.h"
#include "settings_file_commands.h"

using lumetra::GroupId;
using lumetra::NoticeIcon;
using lumetra::test::CommandsHarness;
using lumetra::test::ValueId;
using lumetra::ui::MainWindow;
using lumetra::ui::SettingsDifferencesDialog;

namespace {

// What the scripted user answers, and what the dialogs showed.
struct User {
    QString file;               // chosen in the next file dialog ("" cancels)
    int differencesAnswer = QDialog::Rejected;
    QStringList tick, untick;   // keys the user ticks or unticks before answering
    QString password;           // typed into the MAC password question
    std::vector<QStringList> tables;  // each table of differences shown, "key|module|file" rows
    std::vector<QStringList> ticks;   // and, when it asked, "key|ticked|note" as it was shown
    QString lead;                     // the text above the last table
    bool columnsWhole = true;         // every table opened with all its columns in view
    int fileDialogs = 0, passwordQuestions = 0;

    int operator()(QDialog& d) {
        if (auto* fd = qobject_cast<QFileDialog*>(&d)) {
            ++fileDialogs;
            if (file.isEmpty()) return QDialog::Rejected;
            fd->selectFile(file);
            return QDialog::Accepted;
        }
        if (auto* diff = qobject_cast<SettingsDifferencesDialog*>(&d)) {
            QStringList rows, shownTicks;
            QTableWidget* t = diff->Table();
            const std::vector<bool> ticked = diff->Ticked();
            for (int r = 0; r < t->rowCount(); ++r) {
                rows << t->item(r, 0)->text() + "|" + t->item(r, 1)->text() + "|" + t->item(r, 2)->text();
                shownTicks << t->item(r, 0)->text() + "|" + (ticked[static_cast<std::size_t>(r)] ? "ticked" : "-") + "|" +
                                  t->item(r, 3)->text();
                if (tick.contains(t->item(r, 0)->text())) t->item(r, 0)->setCheckState(Qt::Checked);
                if (untick.contains(t->item(r, 0)->text())) t->item(r, 0)->setCheckState(Qt::Unchecked);
            }
            tables.push_back(rows);
            ticks.push_back(shownTicks);
            // As it opens (at the size given, else at its size hint as showing would make it):
            // the laid-out table holds every column at its content's width beside a vertical
            // scroll bar.
            if (!d.testAttribute(Qt::WA_Resized)) d.adjustSize();
            d.layout()->activate();
            int columns = 2 * t->frameWidth() + t->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, t);
            for (int c = 0; c < t->columnCount(); ++c) {
                int widest = t->fontMetrics().horizontalAdvance(t->horizontalHeaderItem(c)->text());
                for (int r = 0; r < t->rowCount(); ++r)
                    widest = std::max(widest, t->fontMetrics().horizontalAdvance(t->item(r, c)->text()));
                columns += widest;
            }
            if (t->width() < columns) columnsWhole = false;
            if (auto* label = diff->findChild<QLabel*>(QStringLiteral("lead"))) lead = label->text();
            return differencesAnswer;
        }
        if (auto* ask = qobject_cast<QInputDialog*>(&d)) {
            ++passwordQuestions;
            ask->setTextValue(password);
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }
};

// Triggers the window menu's entry `text`, read without its mnemonic's "&".
bool Trigger(MainWindow& w, const QString& text) {
    for (QAction* a : w.WindowMenu()->actions()) {
        if (QString(a->text()).remove(QLatin1Char('&')) != text) continue;
        a->trigger();
        return w.Worker().Settle();
    }
    return false;
}

std::string LastNotice(const lumetra::RecordingNotifier& n) {
    if (n.notices.empty()) return "(none)";
    return n.notices.back().text + (n.notices.back().icon == NoticeIcon::Error ? " [error]" : "");
}

void WriteFile(const QString& path, const char* text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT
private slots:
    void ForeignUnitKeysStartUnticked_data();
    void ForeignUnitKeysStartUnticked();
    void AnEmptyMacPasswordSendsNothing();
    void ClosingDuringAnApplyPutsBackWhatWasWritten();
    void SaveCompareApply_data() {
        QTest::addColumn<bool>("serial");
        QTest::newRow("board") << false;
        QTest::newRow("serial") << true;
    }

    void SaveCompareApply() {
        QFETCH(bool, serial);
        CommandsHarness h(serial, {}, "s3cret");
        QVERIFY(h.ok);
        auto user = std::make_shared<User>();
        h.user = [user](QDialog& d) { return (*user)(d); };
        const int priority1 = ValueId(GroupId::Unit, "priority1");
        QTemporaryDir dir;
        const QString saved = dir.filePath("module.toml");

        // Save: the whole file, from the worker's reads.
        user->file = saved;
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Save Settings to File\u2026")));
        QCOMPARE(LastNotice(h.notices), "Settings saved to " + saved.toStdString());
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("priority1 = 100\n"), text.constData());
        QVERIFY(!text.contains("s3cret"));

        // Compare with a file that differs in two groups: the table shows both.
        const QString changed = dir.filePath("changed.toml");
        WriteFile(changed, "version = 1\n[unit]\npriority1 = 7\n[pps]\npps_enable = false\n");
        user->file = changed;
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Compare with File\u2026")));
        QCOMPARE(user->tables.size(), std::size_t(1));
        QCOMPARE(user->tables.back(), (QStringList{"unit.priority1|100|7", "pps.pps_enable|true|false"}));
        QCOMPARE(h.Observed(priority1), std::string("100"));

        // Apply, cancelled at the question: nothing is written.
        user->differencesAnswer = QDialog::Rejected;
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
        QCOMPARE(user->tables.size(), std::size_t(2));
        QCOMPARE(h.Observed(priority1), std::string("100"));
        QVERIFY(!h.window->CommandRunning());

        // Apply, confirmed: written on the worker, read back, reported, and the window shows it.
        user->differencesAnswer = QDialog::Accepted;
        const auto elapsed = h.clock.Elapsed();
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
        QCOMPARE(LastNotice(h.notices), std::string("Written and read back: unit, pps"));
        QVERIFY2(h.clock.Elapsed() - elapsed >= std::chrono::milliseconds(4000), "a settle wait per group, on the clock seam");
        QCOMPARE(h.Observed(priority1), std::string("7"));
        QCOMPARE(h.Observed(ValueId(GroupId::Pps, "pps_enable")), std::string("No"));
        QCOMPARE(h.Text(priority1), QStringLiteral("7"));
        QCOMPARE(user->passwordQuestions, 0);
        QVERIFY(!h.window->RefreshStatus()->isVisible());

        // Again: nothing differs, nothing is asked or sent.
        const std::size_t tables = user->tables.size();
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
        QCOMPARE(LastNotice(h.notices), "No change: the module holds the settings of " + changed.toStdString() + ".");
        QCOMPARE(user->tables.size(), tables);

        // A refused file: the reasons, no question, nothing sent.
        const QString bad = dir.filePath("bad.toml");
        WriteFile(bad, "version = 1\n[unit]\npriority1 = 9\n[port_settings]\nlog_sync_interval = 999\n");
        user->file = bad;
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
        QVERIFY2(LastNotice(h.notices).find("port_settings.log_sync_interval must be -128..127") != std::string::npos,
                 LastNotice(h.notices).c_str());
        QVERIFY(LastNotice(h.notices).find("[error]") != std::string::npos);
        QCOMPARE(user->tables.size(), tables);
        QCOMPARE(h.Observed(priority1), std::string("7"));

        // The saved file puts everything back; a MAC change asks for the password, and a wrong
        // one restores what was written before it.
        const QString mac = dir.filePath("mac.toml");
        WriteFile(mac, "version = 1\n[unit]\npriority1 = 100\n[ethernet]\nmac_address = \"02:00:00:00:00:09\"\n");
        user->file = mac;
        user->password = QStringLiteral("wrong");
        // The file names no module: the MAC address, a unit key, is written only when ticked.
        user->tick = QStringList{"ethernet.mac_address"};
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
        user->tick.clear();
        QCOMPARE(user->passwordQuestions, 1);
        // The board refuses the MAC address with an error, the serial module with NAK: either
        // way only the unit, written before it, is put back.
        const std::string restored = "Restored to the values read before: unit [error]";
        QVERIFY2(LastNotice(h.notices).find(restored) != std::string::npos, LastNotice(h.notices).c_str());
        QCOMPARE(h.Observed(priority1), std::string("7"));
        user->file = saved;
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
        QCOMPARE(LastNotice(h.notices), std::string("Written and read back: unit, pps"));
        QCOMPARE(h.Observed(priority1), std::string("100"));
        // Every table of this session, the wide one of the unit keys too, opened whole.
        QVERIFY(user->columnsWhole);
    }
};

void SettingsFileTest::ForeignUnitKeysStartUnticked_data() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("board") << false;
    QTest::newRow("serial") << true;
}

void SettingsFileTest::ForeignUnitKeysStartUnticked() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    auto user = std::make_shared<User>();
    h.user = [user](QDialog& d) { return (*user)(d); };
    const int priority1 = ValueId(GroupId::Unit, "priority1");
    const int name = ValueId(GroupId::ModuleInfo, "name");
    const int location = ValueId(GroupId::ModuleInfo, "location");
    QTemporaryDir dir;
    // Saved from another unit of the fleet: its name and location are that unit's.
    const QString other = dir.filePath("other.toml");
    WriteFile(other, "version = 1\nmodule_identity = \"00:1b:2c:ff:fe:3d:4e:99\"\n[unit]\npriority1 = 7\n"
                     "[module_info]\nname = \"Other\"\nlocation = \"Hall 2\"\n");
    user->file = other;

    // Cancel: the table with its ticks, nothing written.
    QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
    QCOMPARE(user->ticks.size(), std::size_t(1));
    QCOMPARE(user->ticks.back(), (QStringList{"unit.priority1|ticked|", "module_info.name|-|unit key of another module",
                                              "module_info.location|-|unit key of another module"}));
    QVERIFY2(user->lead.contains("saved from module 00:1b:2c:ff:fe:3d:4e:99; this is module 00:1b:2c:ff:fe:3d:4e:50"),
             qPrintable(user->lead));
    QCOMPARE(h.Observed(priority1), std::string("100"));

    // Apply as shown: only the ticked key goes out.
    user->differencesAnswer = QDialog::Accepted;
    QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
    QCOMPARE(LastNotice(h.notices), std::string("Written and read back: unit"));
    QCOMPARE(h.Observed(priority1), std::string("7"));
    QCOMPARE(h.Observed(name), std::string("Horix PTP"));
    QCOMPARE(h.Observed(location), std::string("Rack 1"));

    // The user ticks one of them: that one is written, the other stays.
    user->tick = QStringList{"module_info.location"};
    QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
    QCOMPARE(user->ticks.back(), (QStringList{"module_info.name|-|unit key of another module",
                                              "module_info.location|-|unit key of another module"}));
    QCOMPARE(LastNotice(h.notices), std::string("Written and read back: module_info"));
    QCOMPARE(h.Observed(location), std::string("Hall 2"));
    QCOMPARE(h.Observed(name), std::string("Horix PTP"));

    // Nothing ticked: nothing sent.
    user->tick.clear();
    QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
    QCOMPARE(LastNotice(h.notices), std::string("No value was ticked; nothing was sent."));
    QCOMPARE(h.Observed(name), std::string("Horix PTP"));

    // This module's own file: its unit keys start ticked.
    const QString own = dir.filePath("own.toml");
    WriteFile(own, "version = 1\nmodule_identity = \"00:1b:2c:ff:fe:3d:4e:50\"\n[module_info]\nname = \"Mine\"\n");
    user->file = own;
    user->differencesAnswer = QDialog::Rejected;
    QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
    QCOMPARE(user->ticks.back(), (QStringList{"module_info.name|ticked|unit key"}));
    QVERIFY(!h.window->CommandRunning());
}

void SettingsFileTest::AnEmptyMacPasswordSendsNothing() {
    CommandsHarness h(false, {}, "s3cret");
    QVERIFY(h.ok);
    auto user = std::make_shared<User>();
    h.user = [user](QDialog& d) { return (*user)(d); };
    QTemporaryDir dir;
    const QString mac = dir.filePath("mac.toml");
    WriteFile(mac, "version = 1\nmodule_identity = \"00:1b:2c:ff:fe:3d:4e:50\"\n[unit]\npriority1 = 9\n"
                   "[ethernet]\nmac_address = \"02:00:00:00:00:09\"\n");
    user->file = mac;
    user->differencesAnswer = QDialog::Accepted;
    for (const QString& password : {QString(), QStringLiteral("a\x1b" "b")}) {
        user->password = password;
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
        QVERIFY2(LastNotice(h.notices).find("nothing was sent. [error]") != std::string::npos, LastNotice(h.notices).c_str());
        QCOMPARE(h.Observed(ValueId(GroupId::Unit, "priority1")), std::string("100"));
    }
    QCOMPARE(user->passwordQuestions, 2);
}

void SettingsFileTest::ClosingDuringAnApplyPutsBackWhatWasWritten() {
    CommandsHarness h(false);
    QVERIFY(h.ok);
    auto user = std::make_shared<User>();
    h.user = [user](QDialog& d) { return (*user)(d); };
    QTemporaryDir dir;
    const QString path = dir.filePath("changes.toml");
    WriteFile(path, "version = 1\n[unit]\npriority1 = 7\n[pps]\npps_enable = false\n[tod]\ntod_enable = false\n");
    user->file = path;
    user->differencesAnswer = QDialog::Accepted;

    // The first settle wait after a write holds the worker until the window has been closed.
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, released = false;
    std::atomic<bool> armed{true};
    h.clock.onSleep = [&](std::chrono::milliseconds d) {
        if (d != std::chrono::milliseconds(2000) || !armed.exchange(false)) return;
        std::unique_lock<std::mutex> lock(m);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    };
    for (QAction* a : h.window->WindowMenu()->actions())
        if (QString(a->text()).remove(QLatin1Char('&')) == QString::fromUtf8("Apply Settings from File\u2026")) a->trigger();
    // Bounded: the compare and the first write against the emulator.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 std::lock_guard<std::mutex> lock(m);
                                 return reached;
                             }()),
                             30000);
    QCOMPARE(h.Observed(ValueId(GroupId::Unit, "priority1")), std::string("7"));  // the unit is written

    QVERIFY(!lumetra::ui::ApplyStoppedByClose());
    h.window->close();
    QVERIFY(!h.window->isVisible());
    // What the worker tells on its way out goes to standard error: kept in a file here.
    QTemporaryDir errDir;
    const QString errPath = errDir.filePath("stderr");
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    FILE* errFile = std::fopen(errPath.toLocal8Bit().constData(), "w");
    QVERIFY(errFile != nullptr);
    ::dup2(::fileno(errFile), STDERR_FILENO);
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
    }
    cv.notify_all();
    h.window.reset();  // waits for the apply's way back, then closes the connection
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(errFile);
    QFile err(errPath);
    QVERIFY(err.open(QIODevice::ReadOnly));
    const QByteArray said = err.readAll();
    QVERIFY2(said.contains("the window was closed during Apply Settings from File: stopped after the write in flight; "
                           "restored to the values read before: unit\n"),
             said.constData());
    QVERIFY2(lumetra::ui::ApplyStoppedByClose(), "the program is to end non-zero");

    // Back as it was; the groups after the close were never written.
    QCOMPARE(h.Observed(ValueId(GroupId::Unit, "priority1")), std::string("100"));
    QCOMPARE(h.Observed(ValueId(GroupId::Pps, "pps_enable")), std::string("Yes"));
    QCOMPARE(h.Observed(ValueId(GroupId::Tod, "tod_enable")), std::string("Yes"));
    QVERIFY(h.notices.notices.empty() || LastNotice(h.notices).find("Written") == std::string::npos);
}

QTEST_MAIN(SettingsFileTest)
#include "settings_file_test.moc"
