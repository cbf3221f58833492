// SPDX-License-Identifier: MIT
// The main window's command handlers; every wait goes through the window's clock seam.
#include "main_commands.h"

#include <QDialog>
#include <QPointer>
#include <chrono>
#include <string>

#include "confirm_box.h"
#include "control_ids.h"
#include "self_closing_box.h"
#include "main_window.h"
#include "modify_commands.h"
#include "settings_editor.h"
#include "settings_file_commands.h"

namespace lumetra::ui {

namespace {

using namespace std::chrono_literals;

// After a settings write the module needs time before a read shows the new values.
constexpr Clock::Ms kSettleAfterWrite = 2000ms;
// Saving to ROM takes the module about as long; the box confirms only afterwards.
constexpr Clock::Ms kSettleAfterSave = 2000ms;

// What the user is asked before a command that cannot be taken back.
struct Question {
    const char* title;   // the button's caption
    const char* text;    // what will happen
    const char* action;  // the button that goes on
    bool cancelByDefault;
};

struct ResetCommand {
    int commandId;
    ModuleCommand command;
    const char* errorText;
    const char* confirmation;
    Question question;
};

constexpr const char* kUntilSynchronised =
    " The module does not serve time until it has synchronised again.";

constexpr ResetCommand kResets[] = {
    {main_controls::kResetCold, ModuleCommand::ColdReset, "Error with Cold Reset Command", "Cold Reset ...",
     {"Reset PTP Cold",
      "Cold reset of the PTP module: it restarts as after power-on, and settings not saved to ROM are lost.",
      "Cold Reset", false}},
    {main_controls::kResetHot, ModuleCommand::HotReset, "Error with Hot Reset Command", "Hot Reset ...",
     {"Reset PTP Hot", "Hot reset of the PTP module: it restarts, and settings not saved to ROM are lost.",
      "Hot Reset", false}},
    {main_controls::kResetFactory, ModuleCommand::FactoryReset, "Error with Factory Reset Command",
     "Factory Reset ...",
     {"Reset PTP Factory",
      "Factory reset of the PTP module: its settings, those saved to ROM included, go back to the factory "
      "values (identity, addresses, name and every other setting made since are lost), and it restarts.",
      "Factory Reset", true}},
};

constexpr Question kReinitQuestion{
    "Reinit PTP Module", "Re-initialise the PTP module: its PTP port starts again from Initializing.", "Reinit",
    false};

// The command's own words, then why (the failed call and its status, or the module's silence).
std::string WithReason(const std::string& text, const Outcome& o) { return text + "\n\n" + FailureText(o); }

void ShowError(MainWindow& window, const std::string& text) {
    window.Seams().notifier->Notify(text, NoticeIcon::Error);
}

// Asks before a command; false (nothing to do) when the user cancels, another command runs or
// the window is going.
bool Ask(MainWindow& window, const Question& q) {
    if (window.CommandRunning() || window.ShuttingDown()) return false;
    const Confirmation asked{QString::fromLatin1(q.title),
                             QString::fromLatin1(q.text) + QLatin1String(kUntilSynchronised),
                             QString::fromLatin1(q.action), q.cancelByDefault};
    const bool yes = AskFirst(&window, *window.Seams().runner, asked);
    return yes && !window.ShuttingDown();
}

void Confirm(MainWindow& window, const char* text) {
    SelfClosingBox box(&window, window.Seams().timers);
    box.SetMessage(QString::fromLatin1(text));
    window.Seams().runner->Run(box);
}

// The last steps of a modify command: give the module its time, then show what it holds now.
void SettleAndRefresh(MainWindow& window, const ModifyCommand& command) {
    Clock* clock = window.Seams().clock;
    window.Worker().Post(&window, [clock](ModuleConnection&) { clock->SleepFor(kSettleAfterWrite); },
                         [w = &window, &command] {
                             if (w->ShuttingDown()) return;
                             (w->*command.refresh)();
                             w->EndCommand();
                         });
}

// The editor lives with the window (its parent) and goes once the command is done with it.
using EditorRef = QPointer<SettingsEditor>;

void RunEditor(MainWindow& window, const ModifyCommand& command, EditorRef editor, const ModuleRecords& current);

// After the editor: the write on the worker, then the settle and the refresh. A write that
// fails says why and opens the editor again on the user's values, to change them or cancel.
void WriteEdited(MainWindow& window, const ModifyCommand& command, EditorRef editor, const ModuleRecords& current,
                 const ModuleRecords& records) {
    const WriteId write = command.write;
    window.Worker().Post(
        &window, [write, records](ModuleConnection& c) { return c.Write(write, records); },
        [w = &window, &command, editor, current](const Outcome& written) {
            if (w->ShuttingDown()) return;
            if (!written) {
                const std::string why = FailureText(written);
                ShowError(*w, "Impossible to put new configuration\n\n" + why);
                if (editor && !w->ShuttingDown()) {
                    editor->ShowRefusal({-1, why});
                    RunEditor(*w, command, editor, current);
                    return;
                }
            }
            if (editor) editor->deleteLater();
            SettleAndRefresh(*w, command);
        });
}

// Runs the editor until the user cancels or gives values that can be sent. A refused value
// keeps the editor open with the reason beside its field (the editor's own check does so on
// OK; a runner that closes it anyway gets it back).
void RunEditor(MainWindow& window, const ModifyCommand& command, EditorRef editor, const ModuleRecords& current) {
    for (;;) {
        const bool accepted = window.Seams().runner->Run(*editor) == QDialog::Accepted;
        // The window may have been closed while the editor was open: nothing is sent then.
        if (window.ShuttingDown() || !editor) return;
        if (!accepted) break;
        // A field left empty after a failed read is refused before anything is parsed.
        if (auto refused = editor->Validate()) {
            editor->ShowRefusal(*refused);
            continue;
        }
        ModuleRecords records = current;
        if (auto refused = RecordsFromEditor(command, *editor, records)) {
            editor->ShowRefusal(*refused);
            continue;
        }
        WriteEdited(window, command, editor, current, records);
        return;
    }
    editor->deleteLater();
    SettleAndRefresh(window, command);
}

// With the current values read (or not): the editor, and what the user decided.
void EditRead(MainWindow& window, const ModifyCommand& command, const Outcome& read, const ModuleRecords& current) {
    EditorRef editor = command.makeEditor(&window).release();
    // A failed read is reported, and the editor still opens: with the fields it could not read
    // empty and marked, never on made-up values that OK would send.
    if (read) {
        FillEditor(command, current, *editor);
    } else {
        MarkNotRead(*editor);
        ShowError(window, WithReason(command.readFailure, read));
    }
    if (window.ShuttingDown()) return;
    editor->SetCheck([&command, current](const SettingsEditor& e) {
        ModuleRecords records = current;
        return RecordsFromEditor(command, e, records);
    });
    RunEditor(window, command, editor, current);
}

void RunModify(MainWindow& window, const ModifyCommand& command) {
    if (!window.BeginCommand()) return;
    // The current values come from the worker; the window goes on meanwhile.
    struct Current {
        Outcome read;
        ModuleRecords records;
    };
    const ReadId read = command.form->read;
    window.Worker().Post(
        &window,
        [read](ModuleConnection& c) {
            Current current;
            current.read = c.Read(read, current.records);
            return current;
        },
        [w = &window, &command](const Current& current) {
            if (w->ShuttingDown()) return;
            EditRead(*w, command, current.read, current.records);
        });
}

// Runs a module command on the worker; `then` gets whether it went out, on the GUI thread,
// unless the window is going.
template <class Command, class Then>
void OnWorker(MainWindow& window, Command command, Then then) {
    if (!window.BeginCommand()) return;
    window.Worker().Post(&window, std::move(command), [w = &window, then = std::move(then)](const Outcome& o) {
        if (w->ShuttingDown()) return;
        then(o);
        w->EndCommand();
    });
}

}  // namespace

bool RunModify(MainWindow& window, int commandId) {
    const ModifyCommand* command = FindModifyCommand(commandId);
    if (!command) return false;
    RunModify(window, *command);
    return true;
}

void RunReset(MainWindow& window, ModuleCommand kind) {
    const ResetCommand* reset = nullptr;
    for (const ResetCommand& r : kResets)
        if (r.command == kind) reset = &r;
    if (!reset || !Ask(window, reset->question)) return;
    // A reset counts as done only when the module confirmed it (the board's call, or the serial
    // module's OK); silence, NAK or a port that is not open is told as an error.
    OnWorker(
        window, [kind](ModuleConnection& c) { return c.Run(kind); },
        [w = &window, reset](const Outcome& o) {
            if (!o)
                ShowError(*w, WithReason(reset->errorText, o));
            else
                Confirm(*w, reset->confirmation);
        });
}

void RunSaveToRom(MainWindow& window) {
    Clock* clock = window.Seams().clock;
    OnWorker(
        window,
        [clock](ModuleConnection& c) {
            Outcome o = c.Run(ModuleCommand::SaveToRom);
            if (o) clock->SleepFor(kSettleAfterSave);
            return o;
        },
        [w = &window](const Outcome& o) {
            if (!o)
                ShowError(*w, WithReason("Impossible to save parameter", o));
            else
                Confirm(*w, "Parameter saved to ROM");
        });
}

void RunReinit(MainWindow& window) {
    if (!Ask(window, kReinitQuestion)) return;
    OnWorker(
        window, [](ModuleConnection& c) { return c.Run(ModuleCommand::Reinit); },
        [w = &window](const Outcome& o) {
            if (!o)
                ShowError(*w, WithReason("Error with Reinit Module Command", o));
            else
                Confirm(*w, "Reinit Module ...");
        });
}

void RunAckPortState(MainWindow& window) {
    if (!window.Can(Capability::PortStateAck)) return;
    // Nothing is shown when the module took it; a failure (no port, silence, NAK) is told.
    OnWorker(
        window, [](ModuleConnection& c) { return c.Run(ModuleCommand::AckPortState); },
        [w = &window](const Outcome& o) {
            if (!o) ShowError(*w, WithReason("Error with Port State Acknowledge Command", o));
        });
}

void InstallMainCommands(MainWindow& window) {
    MainWindow* w = &window;
    for (const ModifyCommand& c : ModifyCommands()) {
        const int id = c.commandId;
        window.SetCommandHandler(id, [w, id] { RunModify(*w, id); });
    }
    for (const ResetCommand& r : kResets) {
        const ModuleCommand kind = r.command;
        window.SetCommandHandler(r.commandId, [w, kind] { RunReset(*w, kind); });
    }
    window.SetCommandHandler(main_controls::kSaveToRom, [w] { RunSaveToRom(*w); });
    InstallSettingsFileCommands(window);
    window.SetCommandHandler(main_controls::kReinit, [w] { RunReinit(*w); });
    window.SetCommandHandler(main_controls::kAckPortState, [w] { RunAckPortState(*w); });
}

}  // namespace lumetra::ui
