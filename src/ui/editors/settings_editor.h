// SettingsEditor: a modal editor of one group of module settings, built from its table.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

#include "editor_form.h"

class QPushButton;

// The caller writes the slots, runs the dialog and, after OK, reads them back. The editor
// shows the slots on opening and rewrites a slot whenever the user changes its control;
// it never parses, checks or refuses anything.
class SettingsEditor : public QDialog {
    Q_OBJECT
public:
    // Longest text a slot holds (a 255-byte buffer with its NUL).
    static constexpr std::size_t kSlotMax = 254;

    const lumetra::ui::EditorForm& Form() const { return form_; }
    int SlotCount() const { return static_cast<int>(slots_.size()); }
    // Slot `index` (0 for the first); an empty text for an index out of range.
    const std::string& Slot(int index) const;
    // Writes slot `index`, cut at kSlotMax bytes; an index out of range is ignored.
    void SetSlot(int index, std::string_view text);
    const std::vector<std::string>& Slots() const { return slots_; }

    // The control with id `controlId` (the OK button is 1, Cancel 2), or null.
    QWidget* ControlById(int controlId) const;

protected:
    SettingsEditor(const lumetra::ui::EditorForm& form, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void Open();
    void OnSelection(int slot, int index);
    void OnText(int slot, const QString& text);
    void OnAddress(int slot);

    const lumetra::ui::EditorForm& form_;
    std::vector<std::string> slots_;
    std::vector<QWidget*> controls_;  // per slot; null for slots not shown
    // Set while opening fills the controls, so that filling is not taken for the user's change.
    bool opening_ = false;
};
