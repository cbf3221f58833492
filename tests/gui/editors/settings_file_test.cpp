// SPDX-License-Identifier: MIT
// The window menu's settings file commands against horix-sim, in board and serial mode: the
// file dialogs, the table of differences and the question are answered by a script.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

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
    QString password;           // typed into the MAC password question
    std::vector<QStringList> tables;  // each table of differences shown, "key|module|file" rows
    int fileDialogs = 0, passwordQuestions = 0;

    int operator()(QDialog& d) {
        if (auto* fd = qobject_cast<QFileDialog*>(&d)) {
            ++fileDialogs;
            if (file.isEmpty()) return QDialog::Rejected;
            fd->selectFile(file);
            return QDialog::Accepted;
        }
        if (auto* diff = qobject_cast<SettingsDifferencesDialog*>(&d)) {
            QStringList rows;
            QTableWidget* t = diff->Table();
            for (int r = 0; r < t->rowCount(); ++r)
                rows << t->item(r, 0)->text() + "|" + t->item(r, 1)->text() + "|" + t->item(r, 2)->text();
            tables.push_back(rows);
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

bool Trigger(MainWindow& w, const QString& text) {
    for (QAction* a : w.WindowMenu()->actions()) {
        if (a->text() != text) continue;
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
    void SaveCompareApply_data() {
        QTest::addColumn<bool>("serial");
        QTest::newRow("board") << false;
        QTest::newRow("serial") << true;
    }

    void SaveCompareApply() {
        QFETCH(bool, serial);
        CommandsHarness h(serial, {"--mac-password", "s3cret"});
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
        QVERIFY(Trigger(*h.window, QString::fromUtf8("Apply Settings from File\u2026")));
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
    }
};

QTEST_MAIN(SettingsFileTest)
#include "settings_file_test.moc"
