// The main window's command handlers; every wait goes through the window's clock seam.
#include "main_commands.h"

#include <QDialog>
#include <chrono>

#include "self_closing_box.h"
#include "main_window.h"
#include "modify_commands.h"
#include "module_channel.h"
#include "settings_editor.h"

namespace lumetra::ui {

namespace {

using namespace std::chrono_literals;

// After a settings write the module needs time before a read shows the new values.
constexpr Clock::Ms kSettleAfterWrite = 2000ms;
// Saving to ROM takes the module about as long; the box confirms only afterwards.
constexpr Clock::Ms kSettleAfterSave = 2000ms;

struct ResetCommand {
    int commandId;
    int kind;  // the channel's reset kind and the board's reset type
    const char* errorText;
    const char* confirmation;
};

constexpr ResetCommand kResets[] = {
    {1003, 0, "Error with Cold Reset Command", "Cold Reset ..."},
    {1011, 1, "Error with Hot Reset Command", "Hot Reset ..."},
    {1012, 2, "Error with Factory Reset Command", "Factory Reset ..."},
};

void ShowError(MainWindow& window, const char* text) {
    window.Seams().notifier->Notify(text, NoticeIcon::Error);
}

void Confirm(MainWindow& window, const char* text) {
    SelfClosingBox box(&window, window.Seams().timers);
    box.SetMessage(QString::fromLatin1(text));
    window.Seams().runner->Run(box);
}

void RunModify(MainWindow& window, const ModifyCommand& command) {
    const UiSeams& seams = window.Seams();
    ModuleTarget* target = window.Target();
    ConnectionWorker& worker = window.Worker();

    std::unique_ptr<SettingsEditor> editor = command.makeEditor(&window);
    for (std::size_t i = 0; i < command.defaults.size(); ++i)
        if (command.defaults[i]) editor->SetSlot(static_cast<int>(i), command.defaults[i]);

    // The current values come from the worker; the window goes on meanwhile. A failed read is
    // reported, and the editor still opens on the defaults.
    struct Current {
        bool ok = false;
        ModuleRecords records;
    };
    const ReadId read = command.read;
    const Current current = worker.Await([target, read] {
        Current c;
        c.ok = target != nullptr && ReadRecords(*target, read, c.records);
        return c;
    });
    if (current.ok)
        FillEditor(command, current.records, *editor);
    else
        ShowError(window, command.readFailure);

    bool written = true;
    if (seams.runner->Run(*editor) == QDialog::Accepted) {
        ModuleRecords records;
        if (auto refused = RecordsFromEditor(command, *editor, records)) {
            // Nothing was sent: say which field and why, and leave the module alone.
            window.Seams().notifier->Notify(*refused, NoticeIcon::Error);
            return;
        }
        const WriteId write = command.write;
        Clock* clock = seams.clock;
        written = worker.Await(
            [target, write, records, clock] { return target != nullptr && WriteRecords(*target, write, records, *clock); });
        if (!written) ShowError(window, "Impossible to put new configuration");
    }
    // Whatever happened, give the module its time and show what it holds now.
    Clock* clock = seams.clock;
    worker.Await([clock] { clock->SleepFor(kSettleAfterWrite); });
    (window.*command.refresh)();
}

// Runs a module command on the worker; true when it went out.
template <class Command>
bool OnWorker(MainWindow& window, Command command) {
    ModuleTarget* target = window.Target();
    return window.Worker().Await([target, command] { return target != nullptr && command(*target); });
}

}  // namespace

bool RunModify(MainWindow& window, int commandId) {
    const ModifyCommand* command = FindModifyCommand(commandId);
    if (!command) return false;
    RunModify(window, *command);
    return true;
}

void RunReset(MainWindow& window, int kind) {
    const ResetCommand* reset = nullptr;
    for (const ResetCommand& r : kResets)
        if (r.kind == kind) reset = &r;
    if (!reset) return;
    // In serial mode the line goes out and no answer is awaited; it fails only when it could
    // not be written at all (no open port), which must not be confirmed as a reset.
    const int resetKind = reset->kind;
    if (!OnWorker(window, [resetKind](const ModuleTarget& t) { return ResetModule(t, resetKind); })) {
        ShowError(window, reset->errorText);
        return;
    }
    Confirm(window, reset->confirmation);
}

void RunSaveToRom(MainWindow& window) {
    Clock* clock = window.Seams().clock;
    const bool saved = OnWorker(window, [clock](const ModuleTarget& t) {
        if (!SaveSettingsToRom(t)) return false;
        clock->SleepFor(kSettleAfterSave);
        return true;
    });
    if (!saved) {
        ShowError(window, "Impossible to save parameter");
        return;
    }
    Confirm(window, "Parameter saved to ROM");
}

void RunReinit(MainWindow& window) {
    if (!OnWorker(window, [](const ModuleTarget& t) { return ReinitModule(t); })) {
        ShowError(window, "Error with Reinit Module Command");
        return;
    }
    Confirm(window, "Reinit Module ...");
}

void RunAckPortState(MainWindow& window) {
    if (!window.IsSerial()) return;
    if (CModuleChannel* channel = window.Channel())
        window.Worker().Post([channel] { channel->AckPortState(); });
}

void InstallMainCommands(MainWindow& window) {
    MainWindow* w = &window;
    for (const ModifyCommand& c : ModifyCommands()) {
        const int id = c.commandId;
        window.SetCommandHandler(id, [w, id] { RunModify(*w, id); });
    }
    for (const ResetCommand& r : kResets) {
        const int kind = r.kind;
        window.SetCommandHandler(r.commandId, [w, kind] { RunReset(*w, kind); });
    }
    window.SetCommandHandler(1006, [w] { RunSaveToRom(*w); });
    window.SetCommandHandler(1073, [w] { RunReinit(*w); });
    window.SetCommandHandler(1083, [w] { RunAckPortState(*w); });
}

}  // namespace lumetra::ui
