// SPDX-License-Identifier: MIT
// A main window with its commands on one connection to horix-sim, a second connection that
// looks at the module, and seams that script the user and drive time.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "main_window.h"
#include "modal_runner.h"
#include "module_connection.h"
#include "notifier.h"
#include "sim_process.h"

namespace lumetra::ui {
class MainWindow;
class SettingsEditor;
}  // namespace lumetra::ui

namespace lumetra::test {

using ui::MainWindow;
using ui::SettingsEditor;

// The window's clock: virtual time; a test may look at every fixed wait as it starts.
class SeamClock final : public VirtualClock {
public:
    void SleepFor(Ms d) override {
        if (onSleep) onSleep(d);
        VirtualClock::SleepFor(d);
    }
    std::function<void(Ms)> onSleep;
};

// The channel's clock: virtual time, but the emulator gets up to `answerSlice` of real time to
// answer before a reply wait counts as over. A silent module thus costs one slice per request
// instead of the whole 2.1 s.
class PeerClock final : public VirtualClock {
public:
    bool WaitReadable(int fd, Ms timeout) override;
    Ms answerSlice{3000};
};

class CommandsHarness {
public:
    // Starts the emulator (serial line, unpaced, port walk held still) and a window in the
    // given mode with every command installed. `extraArgs` go to the emulator; a MAC change
    // must carry `macPassword` when one is given.
    explicit CommandsHarness(bool serial, const std::vector<std::string>& extraArgs = {},
                             const std::string& macPassword = {});
    ~CommandsHarness();

    // Clicks command button `id` (hidden or not); false when the window has no such button.
    bool Click(int id);
    QString Text(int fieldId) const;
    // The text a second connection (board 0, instance 0) reads for the window's field.
    std::string Observed(int fieldId) const;
    // A control command to the emulator; true on "OK".
    bool Ctl(const std::vector<std::string>& args) const;

    // Dialogs run so far, by class name, and the user's script for the next ones.
    std::vector<std::string> runs;
    std::function<int(QDialog&)> user;

    SimProcess sim;
    RecordingNotifier notices;
    SeamClock clock;
    PeerClock channelClock;
    lumetra::ui::ScriptedRunner runner;
    // A second connection to board 0, instance 0, that looks at what the module holds, on
    // the test's thread with a clock of its own.
    VirtualClock observerClock;
    std::unique_ptr<ModuleConnection> observer;
    std::unique_ptr<MainWindow> window;
    bool ok = false;
};

// Sets a control of an open editor as the user would: a selector to the option with that
// text ("~" flips Yes and No), an address field to a dotted address, a text field to the text.
void SetControl(SettingsEditor& editor, int controlId, const QString& value);

std::string Flip(const std::string& yesNo);

}  // namespace lumetra::test
