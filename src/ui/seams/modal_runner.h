// SPDX-License-Identifier: MIT
// Runs dialogs modally through one interface so that tests can script the user's answer.
#pragma once

#include <functional>

class QDialog;

namespace lumetra::ui {

// Result of a dialog that could not be shown at all (neither accepted nor rejected).
inline constexpr int kDialogFailed = -1;

class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    // Shows `dialog` modally and returns its result (QDialog::Accepted, QDialog::Rejected,
    // or kDialogFailed). The dialog stays owned by the caller.
    virtual int Run(QDialog& dialog) = 0;
};

// The real thing: QDialog::exec.
class ExecRunner final : public ModalRunner {
public:
    int Run(QDialog& dialog) override;
};

// Hands every dialog to a script instead of running it (tests). The script sees the dialog
// after it was shown (offscreen) and returns the result the "user" chose.
class ScriptedRunner final : public ModalRunner {
public:
    using Script = std::function<int(QDialog&)>;
    explicit ScriptedRunner(Script script) : script_(std::move(script)) {}
    int Run(QDialog& dialog) override;
    int Runs() const { return runs_; }

private:
    Script script_;
    int runs_ = 0;
};

}  // namespace lumetra::ui
