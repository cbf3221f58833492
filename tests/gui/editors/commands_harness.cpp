// SPDX-License-Identifier: MIT
// The commands harness: emulator, window, observer connection and scripted user.
#include "commands_harness.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <poll.h>

#include "group_reader.h"
#include "address_edit.h"
#include "board_module_connection.h"
#include "serial_module_connection.h"
#include "main_commands.h"
#include "value_field.h"
#include "module_groups.h"
#include "settings_editor.h"

using lumetra::ui::AddressEdit;
using lumetra::ui::MainWindow;
using lumetra::ui::SettingsEditor;
using lumetra::ui::ValueField;

namespace lumetra::test {

// Polls in real time for the smaller of `timeout` and `answerSlice`; an answer returns true with
// virtual time unmoved. With a 30 ms slice, an unanswered 2100 ms wait takes 30 ms of real time
// but moves the clock by 2100 ms. A negative `fd` skips the poll and times out at once.
bool PeerClock::WaitReadable(int fd, Ms timeout) {
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        const auto slice = std::min(timeout, answerSlice);
        if (::poll(&p, 1, static_cast<int>(slice.count())) > 0) return true;
    }
    Advance(timeout);
    return false;
}

// Each failed step returns early with `ok` false and `window` still null, so a test must check
// `ok` before it touches the window.
CommandsHarness::CommandsHarness(bool serial, const std::vector<std::string>& extraArgs,
                                 const std::string& macPassword)
    : runner([this](QDialog& d) {
          // The class without its namespace: "UnitEditor".
          const std::string name = d.metaObject()->className();
          // In "lumetra::ui::UnitEditor" the last colon is at 12, so the name starts at 13;
          // "QMessageBox" has none and stays whole.
          runs.push_back(name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1));
          return user ? user(d) : static_cast<int>(QDialog::Rejected);
      }) {
    std::vector<std::string> args{"--serial", "--no-pacing", "--phase-ms", "60000"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    sim.SetMacPassword(macPassword);
    ok = sim.Start(args);
    if (!ok) return;
    observer = BoardModuleConnection::Open(0, 0, observerClock).connection;
    ok = observer != nullptr;
    if (!ok) return;
    const std::string port = sim.SerialPath();
    // `port` is captured by value because the local ends with this constructor; the clocks are
    // captured through `this` and must outlive the worker.
    auto worker = std::make_unique<lumetra::ui::ConnectionWorker>([serial, port, this] {
        return serial ? SerialModuleConnection::Open(port, channelClock) : BoardModuleConnection::Open(0, 0, clock);
    });
    ok = worker->Facts().open && worker->Facts().problem.empty();
    if (!ok) return;
    lumetra::ui::UiSeams seams{&runner, &notices, &clock,
                               [] { return std::make_unique<lumetra::ui::ManualTimerHost>(); }};
    window = std::make_unique<MainWindow>(std::move(worker), seams);
    lumetra::ui::InstallMainCommands(*window);
    window->show();
}

CommandsHarness::~CommandsHarness() {
    // The window and observer go while the emulator still runs; left to member destruction, they
    // would close only after `Stop`.
    window.reset();
    observer.reset();
    sim.Stop();
}

// True means that the button exists and the I/O ended, not that the command succeeded.
bool CommandsHarness::Click(int id) {
    auto* button = qobject_cast<QAbstractButton*>(window->Control(id));
    if (!button) return false;
    button->click();
    // The command's reads and writes, and the refresh after it, are done and shown.
    if (!window->Worker().Settle()) {
        // `qFail` only records the failure; the false result lets the caller's QVERIFY leave the
        // test.
        QTest::qFail("the command's I/O did not end", __FILE__, __LINE__);
        return false;
    }
    return true;
}

QString CommandsHarness::Text(int fieldId) const {
    ValueField* f = window->Field(fieldId);
    return f ? f->text() : QString();
}

// Reads the whole group afresh on each call; "?" stands for an unknown field or a missing text.
std::string CommandsHarness::Observed(int fieldId) const {
    for (const GroupInfo& g : AllGroups()) {
        for (std::size_t i = 0; i < g.fields.size(); ++i) {
            if (g.fields[i].controlId != fieldId) continue;
            const GroupValues v = ReadGroup(*observer, g);
            return i < v.texts.size() ? v.texts[i] : std::string("?");
        }
    }
    return "?";
}

bool CommandsHarness::Ctl(const std::vector<std::string>& args) const {
    bool done = false;
    sim.Ctl(args, &done);
    return done;
}

void SetControl(SettingsEditor& editor, int controlId, const QString& value) {
    QWidget* w = editor.ControlById(controlId);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // From index 0 "~" picks 1; from any other, including -1 for no selection, it picks 0.
        if (value == QStringLiteral("~"))
            combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
        else
            combo->setCurrentIndex(combo->findText(value));
    } else if (auto* address = qobject_cast<AddressEdit*>(w)) {
        const QStringList parts = value.split(QLatin1Char('.'));
        for (int i = 0; i < 4 && i < parts.size(); ++i) address->Part(i)->setText(parts[i]);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // `setText` bypasses a validator, so out-of-range text such as "300" reaches the editor's
        // own check.
        edit->setText(value);
    }
}

// Anything but "Yes" gives "Yes", even the "?" of a failed read.
std::string Flip(const std::string& yesNo) { return yesNo == "Yes" ? "No" : "Yes"; }

}  // namespace lumetra::test
