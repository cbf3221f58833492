// SPDX-License-Identifier: MIT
// The main window's commands end to end against horix-sim, in board and in serial mode.
#include <QLineEdit>
#include <QTest>
#include <chrono>

#include "commands_harness.h"
#include "self_closing_box.h"
#include "module_connection.h"
#include "settings_editor.h"

using lumetra::NoticeIcon;
using lumetra::test::CommandsHarness;
using lumetra::test::Flip;
using namespace std::chrono_literals;

namespace {

using Slots = std::vector<std::string>;

struct Change {
    int control;        // editor control
    const char* value;  // what the user sets ("~" flips Yes/No)
    int field;          // main window field that shows it
    const char* shown;  // what the field shows afterwards ("~": the old value flipped)
};

struct ModifyCase {
    int command;
    const char* editor;
    std::vector<Change> changes;
};

// One change per editable value kind of every editor; hidden buttons included.
const ModifyCase kModifyCases[] = {
    {1004, "EthernetEditor",
     {{1056, "~", 1036, "~"},
      {1059, "10.1.2.3", 1038, "010.001.002.003"},
      {1061, "255.255.0.0", 1039, "255.255.000.000"},
      {1060, "10.1.0.1", 1040, "010.001.000.001"}}},
    {1010, "UnitEditor",
     {{1067, "~", 1027, "~"}, {1064, "5", 1030, "5"}, {1065, "77", 1031, "77"}}},
    {1007, "ClockSettingsEditor", {{1069, "~", 1043, "~"}, {1068, "~", 1044, "~"}}},
    {1005, "PortSettingsEditor",
     {{1064, "4", 1046, "4"}, {1066, "-2", 1048, "-2"}, {1071, "P2P", 1051, "P2P"}}},
    {1008, "PpsRisingEdgeEditor", {{1072, "~", 1052, "~"}}},
    {1009, "PpsEnableEditor", {{1053, "~", 1053, "~"}}},
    {1066, "TodOutputEditor", {{1054, "~", 1054, "~"}, {1068, "TAI", 1068, "TAI"}}},
    {1078, "UserDescriptionEditor", {{1102, "Lab rack 4", 1075, "Lab rack 4"}, {1071, "Row 3", 1076, "Row 3"}}},
    {1072, "PortStateEditor", {{1064, "~", 1064, "~"}}},
    {1081, "MacAddressEditor", {{1062, "00:1b:c5:00:12:34", 1037, "00:1b:c5:00:12:34"}}},
};

struct DefaultsCase {
    int command;
    Slots defaults;  // as the editor opens when the read failed
    int field;       // a field of the group refreshed afterwards
    const char* message;
};

const DefaultsCase kDefaultsCases[] = {
    {1004, {"Yes", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"}, 1038,
     "Impossible to retrieve current configuration"},
    {1010, {"00:00:00:33:33:33", "No", "No", "No", "1", "2", "3"}, 1026,
     "Impossible to retrieve current configuration"},
    {1007, {"1", "2"}, 1043, "Impossible to retrieve current configuration"},
    {1005, {"1", "2", "3", "4", "5", "6", "Disabled"}, 1045,
     "Impossible to retrieve current configuration"},
    {1008, {"No"}, 1052, "Impossible to retrieve current configuration"},
    {1009, {"No"}, 1053, "Impossible to retrieve current configuration"},
    {1066, {"No", "No"}, 1054, "Impossible to retrieve current configuration"},
    {1078, {"", ""}, 1075, "Impossible to retrieve current data"},
    {1072, {"0", "No", "", ""}, 1063, "Impossible to retrieve current configuration"},
    {1081, {"11:22:33:aa:bb:cc", ""}, 1037, "Impossible to retrieve current configuration"},
};

std::string Notices(const lumetra::RecordingNotifier& n) {
    std::string all;
    for (const auto& x : n.notices)
        all += x.text + (x.icon == NoticeIcon::Error ? " [error]" : "") + "; ";
    return all;
}

// One error notice: the command's own `text`, then after a blank line the reason in words that
// contain `reason`.
bool OnlyError(const lumetra::RecordingNotifier& n, const std::string& text, const std::string& reason = "") {
    if (n.notices.size() != 1 || n.notices[0].icon != NoticeIcon::Error) return false;
    const std::string& shown = n.notices[0].text;
    const std::string head = text + "\n\n";
    return shown.size() > head.size() && shown.compare(0, head.size(), head) == 0 &&
           shown.find(reason, head.size()) != std::string::npos;
}

// One error box, its text beginning with `start` (a fixed text and the reason after it).
bool ErrorStartsWith(const lumetra::RecordingNotifier& n, const std::string& start) {
    return n.notices.size() == 1 && n.notices[0].text.rfind(start, 0) == 0 && n.notices[0].icon == NoticeIcon::Error;
}

// The user presses OK on every self-closing box and notes its text and the time it came.
struct BoxWatcher {
    std::vector<QString> messages;
    std::vector<lumetra::Clock::Ms> at;
    int operator()(CommandsHarness& h, QDialog& d) {
        if (auto* box = qobject_cast<SelfClosingBox*>(&d)) {
            messages.push_back(box->Message());
            at.push_back(h.clock.Elapsed());
        }
        return QDialog::Accepted;
    }
};

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void modifyFlowsReachTheModule_data();
    void modifyFlowsReachTheModule();
    void cancelWritesNothingButWaitsAndRefreshes_data();
    void cancelWritesNothingButWaitsAndRefreshes();
    void failedReadOpensTheEditorOnItsDefaults_data();
    void failedReadOpensTheEditorOnItsDefaults();
    void failedWriteIsReported();
    void refusedValueKeepsTheEditorAndTheEdits();
    void serialNameWithASeparatorSaysWhy();
    void macChangeNeedsTheModulesPassword();
    void resetsConfirmWithoutWaiting_data();
    void resetsConfirmWithoutWaiting();
    void boardRefusalsShowTheirMessages();
    void serialResetsConfirmEvenUnanswered();
    void serialCommandsOnAClosedPortAreReportedNotConfirmed();
    void saveToRomConfirmsAfterItsWait_data();
    void saveToRomConfirmsAfterItsWait();
    void reinitConfirmsAtOnce_data();
    void reinitConfirmsAtOnce();
    void portStateAckOnlyInSerialMode_data();
    void portStateAckOnlyInSerialMode();
};

static void ModeRows() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("board") << false;
    QTest::newRow("serial") << true;
}

void CommandsTest::modifyFlowsReachTheModule_data() { ModeRows(); }

void CommandsTest::modifyFlowsReachTheModule() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    for (const ModifyCase& c : kModifyCases) {
        const QByteArray what = QByteArray::number(c.command);
        // What each changed field shows afterwards, the flips worked out from the module.
        std::vector<std::string> expected;
        for (const Change& ch : c.changes)
            expected.push_back(std::string(ch.shown) == "~" ? Flip(h.Observed(ch.field)) : ch.shown);

        h.runs.clear();
        h.user = [&c](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            for (const Change& ch : c.changes)
                lumetra::test::SetControl(e, ch.control, QString::fromLatin1(ch.value));
            return static_cast<int>(QDialog::Accepted);
        };
        const auto before = h.clock.Elapsed();
        QVERIFY2(h.Click(c.command), what);
        QCOMPARE(h.runs, std::vector<std::string>{c.editor});
        QVERIFY2(h.notices.notices.empty(), (what + ": " + Notices(h.notices).c_str()).constData());
        // The unit write waits 500 ms between its two board calls; every flow waits 2000 ms.
        const auto waited = h.clock.Elapsed() - before;
        QCOMPARE(waited, (c.command == 1010 && !serial) ? 2500ms : 2000ms);
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            const Change& ch = c.changes[i];
            QCOMPARE(h.Text(ch.field), QString::fromStdString(expected[i]));
            QCOMPARE(h.Observed(ch.field), expected[i]);
        }
    }
}

void CommandsTest::cancelWritesNothingButWaitsAndRefreshes_data() { ModeRows(); }

void CommandsTest::cancelWritesNothingButWaitsAndRefreshes() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    const std::string priority = h.Observed(1031);
    QCOMPARE(h.Text(1031), QStringLiteral("-"));
    h.user = [](QDialog& d) {
        lumetra::test::SetControl(static_cast<SettingsEditor&>(d), 1065, QStringLiteral("201"));
        return static_cast<int>(QDialog::Rejected);
    };
    // The group is read only after the wait.
    std::vector<QString> shownDuringWait;
    h.clock.onSleep = [&h, &shownDuringWait](lumetra::Clock::Ms) { shownDuringWait.push_back(h.Text(1031)); };
    QVERIFY(h.Click(1010));
    QCOMPARE(shownDuringWait, std::vector<QString>{QStringLiteral("-")});
    QCOMPARE(h.clock.Elapsed(), 2000ms);
    QCOMPARE(h.Text(1031), QString::fromStdString(priority));
    QCOMPARE(h.Observed(1031), priority);
    QVERIFY(h.notices.notices.empty());
}

void CommandsTest::failedReadOpensTheEditorOnItsDefaults_data() { ModeRows(); }

void CommandsTest::failedReadOpensTheEditorOnItsDefaults() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    if (serial) {
        h.channelClock.answerSlice = 30ms;
        QVERIFY(h.Ctl({"fault", "silent=on"}));
    } else {
        QVERIFY(h.Ctl({"fault", "fail=100"}));
    }
    for (const DefaultsCase& c : kDefaultsCases) {
        const QByteArray what = QByteArray::number(c.command);
        h.notices.notices.clear();
        Slots opened;
        h.user = [&](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            opened = e.Slots();
            return static_cast<int>(QDialog::Rejected);
        };
        QVERIFY2(h.Click(c.command), what);
        QVERIFY2(OnlyError(h.notices, c.message), (what + ": " + Notices(h.notices).c_str()).constData());
        QVERIFY2(opened == c.defaults, what);
        // The refresh after the wait fails as well.
        QCOMPARE(h.Text(c.field), QStringLiteral("ERR"));
    }
    // What the unit editor shows on its defaults.
    h.user = [](QDialog& d) {
        auto& e = static_cast<SettingsEditor&>(d);
        const bool shown = qobject_cast<QLineEdit*>(e.ControlById(1063))->text() == "00:00:00:33:33:33" &&
                           qobject_cast<QLineEdit*>(e.ControlById(1065))->text() == "2" &&
                           qobject_cast<QLineEdit*>(e.ControlById(1066))->text() == "3";
        return shown ? static_cast<int>(QDialog::Rejected) : 99;
    };
    h.runs.clear();
    QVERIFY(h.Click(1010));
    QCOMPARE(h.runs.size(), std::size_t{1});
}

void CommandsTest::failedWriteIsReported() {
    CommandsHarness h(false);
    QVERIFY(h.ok);
    for (int command : {1005, 1078, 1004}) {
        h.notices.notices.clear();
        int runs = 0;
        QString refusal;
        h.user = [&h, &runs, &refusal](QDialog& d) {
            if (++runs == 1) {
                // The board stops answering while the user is in the editor.
                h.Ctl({"fault", "fail=100"});
                return static_cast<int>(QDialog::Accepted);
            }
            // The editor is back on the user's values, saying why; the user gives up.
            refusal = static_cast<SettingsEditor&>(d).RefusalText();
            return static_cast<int>(QDialog::Rejected);
        };
        QVERIFY(h.Click(command));
        QCOMPARE(runs, 2);
        QVERIFY2(ErrorStartsWith(h.notices, "Impossible to put new configuration\n\nHORIX_PTR_set"),
                 Notices(h.notices).c_str());
        QVERIFY2(refusal.startsWith(QStringLiteral("HORIX_PTR_set")), qPrintable(refusal));
        QVERIFY(h.Ctl({"fault", "fail=0"}));
    }
    // After a failed write the flow still waited and refreshed (the board failing, so "ERR").
    QCOMPARE(h.clock.Elapsed(), 6000ms);
    QCOMPARE(h.Text(1038), QStringLiteral("ERR"));
}

void CommandsTest::refusedValueKeepsTheEditorAndTheEdits() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    const std::string identity = h.Observed(1026);
    struct Case {
        int command;
        int control;        // the refused value
        const char* value;
        const char* reason;  // beside the field
        int other;          // another control the user changed meanwhile
        const char* otherValue;
        int otherField;     // the window field that shows it once sent
        const char* fixed;  // the value the user puts right
        int field;
    };
    const Case cases[] = {
        {1010, 1065, "300", "must be 0..255", 1064, "9", 1030, "30", 1031},
        {1010, 1063, "not an identity", "must be eight hexadecimal bytes joined by colons", 1066, "44", 1032,
         "00:1b:c5:ff:fe:00:00:07", 1026},
        {1010, 1064, "4x", "must be 0..255", 1065, "61", 1031, "5", 1030},
        {1005, 1066, "200", "must be -128..127", 1064, "5", 1046, "-1", 1048},
    };
    for (const Case& c : cases) {
        h.notices.notices.clear();
        int runs = 0;
        bool kept = false;
        h.user = [&](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            if (++runs == 1) {
                lumetra::test::SetControl(e, c.other, QString::fromLatin1(c.otherValue));
                lumetra::test::SetControl(e, c.control, QString::fromLatin1(c.value));
                return static_cast<int>(QDialog::Accepted);
            }
            // Open again: the reason beside the refused field, the focus on it, both edits kept.
            auto* refused = qobject_cast<QLineEdit*>(e.ControlById(c.control));
            auto* other = qobject_cast<QLineEdit*>(e.ControlById(c.other));
            kept = e.RefusalText() == QString::fromLatin1(c.reason) && e.focusWidget() == refused &&
                   refused->text() == QString::fromLatin1(c.value) &&
                   other->text() == QString::fromLatin1(c.otherValue);
            lumetra::test::SetControl(e, c.control, QString::fromLatin1(c.fixed));
            return static_cast<int>(QDialog::Accepted);
        };
        QVERIFY(h.Click(c.command));
        QCOMPARE(runs, 2);
        QVERIFY2(kept, c.value);
        // Nothing in a box: the editor said it.
        QVERIFY2(h.notices.notices.empty(), Notices(h.notices).c_str());
        QCOMPARE(h.Observed(c.otherField), std::string(c.otherValue));
        QCOMPARE(h.Observed(c.field), std::string(c.fixed));
    }
    QVERIFY(h.Observed(1026) != identity);
}

void CommandsTest::serialNameWithASeparatorSaysWhy() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    const std::string name = h.Observed(1075);
    int runs = 0;
    QString refusal;
    h.user = [&](QDialog& d) {
        auto& e = static_cast<SettingsEditor&>(d);
        if (++runs == 1) {
            lumetra::test::SetControl(e, 1102, QStringLiteral("rack,4"));
            return static_cast<int>(QDialog::Accepted);
        }
        refusal = e.RefusalText();
        // Still the user's text, to be put right.
        if (qobject_cast<QLineEdit*>(e.ControlById(1102))->text() != QStringLiteral("rack,4")) return 99;
        lumetra::test::SetControl(e, 1102, QStringLiteral("rack 4"));
        return static_cast<int>(QDialog::Accepted);
    };
    QVERIFY(h.Click(1078));
    QCOMPARE(runs, 2);
    QVERIFY2(ErrorStartsWith(h.notices, "Impossible to put new configuration\n\n"), Notices(h.notices).c_str());
    QVERIFY2(h.notices.notices[0].text.find("','") != std::string::npos, Notices(h.notices).c_str());
    QVERIFY2(refusal.contains(QStringLiteral("','")), qPrintable(refusal));
    QCOMPARE(h.Observed(1075), std::string("rack 4"));
    QVERIFY(h.Observed(1075) != name);
}

void CommandsTest::macChangeNeedsTheModulesPassword() {
    for (bool serial : {false, true}) {
        CommandsHarness h(serial, {"--mac-password", "opensesame"});
        QVERIFY(h.ok);
        const std::string mac = h.Observed(1037);
        int runs = 0;
        std::string macDuringRefusal;
        h.user = [&](QDialog& d) {
            auto& e = static_cast<SettingsEditor&>(d);
            if (++runs == 1) {
                lumetra::test::SetControl(e, 1062, QStringLiteral("02:00:00:00:00:09"));
                lumetra::test::SetControl(e, 1063, QStringLiteral("wrong"));
                return static_cast<int>(QDialog::Accepted);
            }
            // Refused (the board with an error, the serial module with NAK): the editor is back
            // with the address as typed; the right password goes.
            macDuringRefusal = qobject_cast<QLineEdit*>(e.ControlById(1062))->text().toStdString();
            lumetra::test::SetControl(e, 1063, QStringLiteral("opensesame"));
            return static_cast<int>(QDialog::Accepted);
        };
        QVERIFY(h.Click(1081));
        QCOMPARE(runs, 2);
        QVERIFY2(ErrorStartsWith(h.notices, "Impossible to put new configuration\n\n"), Notices(h.notices).c_str());
        if (serial)
            QVERIFY2(h.notices.notices[0].text.find("NAK") != std::string::npos, Notices(h.notices).c_str());
        QCOMPARE(macDuringRefusal, std::string("02:00:00:00:00:09"));
        QCOMPARE(h.Observed(1037), std::string("02:00:00:00:00:09"));
        QCOMPARE(h.Text(1037), QStringLiteral("02:00:00:00:00:09"));
        QVERIFY(mac != "02:00:00:00:00:09");
    }
}

void CommandsTest::resetsConfirmWithoutWaiting_data() { ModeRows(); }

void CommandsTest::resetsConfirmWithoutWaiting() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    struct Case {
        int command;
        const char* confirmation;
        const char* cause;
    };
    const Case cases[] = {{1003, "Cold Reset ...", "Power-on"},
                          {1011, "Hot Reset ...", "Software request"},
                          {1012, "Factory Reset ...", "Software request"}};
    for (const Case& c : cases) {
        QVERIFY(h.Ctl({"status", "0"}));
        BoxWatcher boxes;
        h.user = [&](QDialog& d) { return boxes(h, d); };
        QVERIFY(h.Click(c.command));
        QCOMPARE(boxes.messages, std::vector<QString>{QString::fromLatin1(c.confirmation)});
        if (serial) h.window->RefreshPortState();  // a serial GET: answered after the reset
        QVERIFY(h.window->Worker().Settle());
        QCOMPARE(h.Observed(1074), std::string(c.cause));
    }
    QVERIFY(h.notices.notices.empty());
    QCOMPARE(h.clock.Elapsed(), 0ms);
    // No reset refreshes the window.
    QCOMPARE(h.Text(1074), QStringLiteral("-"));
}

void CommandsTest::boardRefusalsShowTheirMessages() {
    CommandsHarness h(false);
    QVERIFY(h.ok);
    QVERIFY(h.Ctl({"fault", "error=100"}));
    const std::pair<int, const char*> cases[] = {
        {1003, "Error with Cold Reset Command"},
        {1011, "Error with Hot Reset Command"},
        {1012, "Error with Factory Reset Command"},
        {1006, "Impossible to save parameter"},
        {1073, "Error with Reinit Module Command"},
    };
    h.user = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    for (const auto& [command, text] : cases) {
        h.notices.notices.clear();
        QVERIFY(h.Click(command));
        // The board's refusal in words after the command's own.
        QVERIFY2(OnlyError(h.notices, text, "failed, status "), Notices(h.notices).c_str());
    }
    QVERIFY(h.runs.empty());
    QCOMPARE(h.clock.Elapsed(), 0ms);
}

void CommandsTest::serialResetsConfirmEvenUnanswered() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    QVERIFY(h.Ctl({"fault", "silent=on"}));
    QVERIFY(h.Ctl({"status", "0"}));
    BoxWatcher boxes;
    h.user = [&](QDialog& d) { return boxes(h, d); };
    QVERIFY(h.Click(1003));
    QCOMPARE(boxes.messages, std::vector<QString>{QStringLiteral("Cold Reset ...")});
    QVERIFY(h.notices.notices.empty());
    // The silent module still obeys: once it has read the line, the cause is power-on.
    QVERIFY(QTest::qWaitFor([&h] { return h.Observed(1074) == "Power-on"; }, 5000));
}

void CommandsTest::serialCommandsOnAClosedPortAreReportedNotConfirmed() {
    CommandsHarness h(true);
    QVERIFY(h.ok);
    // The port closes under the window, on the connection's own thread.
    h.window->Worker().Post([](lumetra::ModuleConnection& c) { c.Close(); });
    QVERIFY(h.window->Worker().Settle());
    h.user = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    const std::pair<int, const char*> cases[] = {
        {1011, "Error with Hot Reset Command"},
        {1006, "Impossible to save parameter"},
        {1073, "Error with Reinit Module Command"},
    };
    for (const auto& [command, text] : cases) {
        h.notices.notices.clear();
        QVERIFY(h.Click(command));
        QVERIFY2(OnlyError(h.notices, text), Notices(h.notices).c_str());
    }
    QVERIFY(h.runs.empty());
    // The acknowledge shows nothing, whatever happens to it.
    h.notices.notices.clear();
    QVERIFY(h.Click(1083));
    QVERIFY(h.notices.notices.empty());
}

void CommandsTest::saveToRomConfirmsAfterItsWait_data() { ModeRows(); }

void CommandsTest::saveToRomConfirmsAfterItsWait() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    const auto setPriority1 = [&h](int p) {
        lumetra::ModuleRecords r;
        QVERIFY(h.observer->Read(lumetra::ReadId::Unit, r));
        r.unit.priority1 = p;
        QVERIFY(h.observer->Write(lumetra::WriteId::Unit, r));
    };
    setPriority1(99);
    BoxWatcher boxes;
    h.user = [&](QDialog& d) { return boxes(h, d); };
    const auto before = h.clock.Elapsed();
    QVERIFY(h.Click(1006));
    QCOMPARE(boxes.messages, std::vector<QString>{QStringLiteral("Parameter saved to ROM")});
    QCOMPARE(boxes.at, std::vector<lumetra::Clock::Ms>{before + 2000ms});
    QVERIFY(h.notices.notices.empty());
    if (serial) h.window->RefreshPortState();  // a serial GET: answered after the save
    QVERIFY(h.window->Worker().Settle());
    // A cold reset brings back what was saved.
    setPriority1(11);
    QCOMPARE(h.Observed(1031), std::string("11"));
    QVERIFY(h.observer->Run(lumetra::ModuleCommand::ColdReset));
    QCOMPARE(h.Observed(1031), std::string("99"));
}

void CommandsTest::reinitConfirmsAtOnce_data() { ModeRows(); }

void CommandsTest::reinitConfirmsAtOnce() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    QCOMPARE(h.Observed(1065), std::string("Slave"));
    BoxWatcher boxes;
    h.user = [&](QDialog& d) { return boxes(h, d); };
    QVERIFY(h.Click(1073));
    QCOMPARE(boxes.messages, std::vector<QString>{QStringLiteral("Reinit Module ...")});
    QCOMPARE(boxes.at, std::vector<lumetra::Clock::Ms>{0ms});
    QVERIFY(h.notices.notices.empty());
    if (serial) h.window->RefreshPortState();
    QVERIFY(h.window->Worker().Settle());
    // The port starts its walk again (held at its first step in these tests).
    QCOMPARE(h.Observed(1065), std::string("Initializing"));
}

void CommandsTest::portStateAckOnlyInSerialMode_data() { ModeRows(); }

void CommandsTest::portStateAckOnlyInSerialMode() {
    QFETCH(bool, serial);
    CommandsHarness h(serial);
    QVERIFY(h.ok);
    QVERIFY(h.Ctl({"portstate", "FAULTY"}));
    QCOMPARE(h.Observed(1065), std::string("Faulty"));
    QVERIFY(h.Click(1083));
    QVERIFY(h.runs.empty());
    QVERIFY(h.notices.notices.empty());
    QCOMPARE(h.clock.Elapsed(), 0ms);
    QCOMPARE(h.Text(1065), QStringLiteral("-"));
    h.window->RefreshPortState();  // in serial mode a GET answered after the acknowledge
    QVERIFY(h.window->Worker().Settle());
    const char* state = serial ? "Initializing" : "Faulty";
    QCOMPARE(h.Text(1065), QString::fromLatin1(state));
    QCOMPARE(h.Observed(1065), std::string(state));
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
