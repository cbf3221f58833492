// SPDX-License-Identifier: MIT
// SettingsEditor: a modal editor of one group of module settings, built from its table.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_form.h"

class QLabel;
class QPushButton;

namespace lumetra::ui {

// A slot whose text cannot be taken, and why ("must be 0..255").
struct SlotRefusal {
    int slot;
    std::string reason;
};

// The caller writes the slots, runs the dialog and, after OK, reads them back. The editor
// shows the slots on opening and rewrites a slot whenever the user changes its control. Text
// fields show how many bytes they take and take no more. A slot the caller could not read from
// the module is shown empty and marked "not read"; OK refuses while such a field is still
// empty, naming it. A check given by the caller runs on OK after that: a refused slot keeps the
// editor open with its reason beside the field and the focus on it, every other edit kept.
class SettingsEditor : public QDialog {
    Q_OBJECT
public:
    // Longest text a slot holds (a 255-byte buffer with its NUL).
    static constexpr std::size_t kSlotMax = 254;
    using Check = std::function<std::optional<SlotRefusal>(const SettingsEditor&)>;

    const EditorForm& Form() const { return form_; }
    int SlotCount() const { return static_cast<int>(slots_.size()); }
    // Slot `index` (0 for the first); an empty text for an index out of range.
    const std::string& Slot(int index) const;
    // Writes slot `index`, cut at kSlotMax bytes; an index out of range is ignored.
    void SetSlot(int index, std::string_view text);
    const std::vector<std::string>& Slots() const { return slots_; }
    // Slot `index` could not be read: it is emptied, shown empty (no option selected, no
    // number in an address) and marked "not read" until the user gives it a value. Writing
    // the slot with SetSlot does not take the mark away; an index out of range is ignored.
    void MarkNotRead(int index);
    // Slot `index` was marked not read and the user has not given it a value yet (an address
    // counts as given once all four numbers are there). Slots not shown are never missing.
    bool Missing(int index) const;
    // What OK would refuse: the first shown slot still missing ("Priority 1 was not read: ..."),
    // else the caller's check; nothing when the slots can be taken.
    std::optional<SlotRefusal> Validate() const;

    // The control with id `controlId` (the OK button is 1, Cancel 2), or null.
    QWidget* ControlById(int controlId) const;
    // The note beside slot `index`'s control (reason, notice or byte count), or null.
    QLabel* NoteOf(int index) const;

    // Runs on OK; a refusal keeps the dialog open (see ShowRefusal).
    void SetCheck(Check check) { check_ = std::move(check); }
    // Shows `refusal` beside its field and puts the focus there (a slot of -1: above the
    // buttons, the focus on the first field). The slots and controls stay as the user left
    // them, also when the dialog is shown again.
    void ShowRefusal(const SlotRefusal& refusal);
    // The refusal shown, or an empty text.
    QString RefusalText() const;

public slots:
    void accept() override;

protected:
    SettingsEditor(const EditorForm& form, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void Open();
    void OnSelection(int slot, int index);
    void OnText(int slot, const QString& text);
    void OnAddress(int slot);
    void ClearRefusal();
    void UpdateNote(int slot);

    const EditorForm& form_;
    std::vector<std::string> slots_;
    std::vector<QWidget*> controls_;  // per slot; null for slots not shown
    std::vector<QLabel*> notes_;      // per slot; null for slots not shown
    std::vector<bool> notRead_;       // per slot: the caller could not read it
    QLabel* generalNote_ = nullptr;   // a refusal of the values as a whole
    Check check_;
    std::optional<SlotRefusal> refusal_;
    // Set while opening fills the controls, so that filling is not taken for the user's change.
    bool opening_ = false;
    // Set by a refusal: the next showing keeps the user's edits instead of opening afresh.
    bool keepEdits_ = false;
};

}  // namespace lumetra::ui
