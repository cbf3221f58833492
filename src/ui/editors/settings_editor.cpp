// SettingsEditor: builds the controls of its table, shows the slots, copies changes back.
#include "settings_editor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "address_text.h"
#include "control_id.h"
#include "address_edit.h"

using lumetra::ui::SlotKind;

namespace {

// Cuts UTF-8 text at `max` bytes without splitting a character.
std::string CutBytes(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

// The first `limit` characters of `text` (a surrogate pair is never split).
std::string CutChars(const QString& text, int limit) {
    QString cut = text;
    if (cut.size() > limit) {
        qsizetype end = limit;
        if (end > 0 && cut.at(end - 1).isHighSurrogate()) --end;
        cut.truncate(end);
    }
    return CutBytes(cut.toStdString(), SettingsEditor::kSlotMax);
}

bool IsTextKind(SlotKind kind) { return lumetra::ui::TextLimitOf(kind) > 0; }

}  // namespace

SettingsEditor::SettingsEditor(const lumetra::ui::EditorForm& form, QWidget* parent)
    : QDialog(parent), form_(form), slots_(form.fields.size()), controls_(form.fields.size(), nullptr) {
    setWindowTitle(QString::fromLatin1(form.caption));
    BuildControls();
}

void SettingsEditor::BuildControls() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const int fieldWidth = fontMetrics().averageCharWidth() * 26;
    int row = 0;
    for (std::size_t i = 0; i < form_.fields.size(); ++i) {
        const lumetra::ui::EditorSlot& s = form_.fields[i];
        if (s.kind == SlotKind::NotShown) continue;
        const int slot = static_cast<int>(i);
        QWidget* control = nullptr;
        if (const lumetra::ui::SelectorRule* rule = lumetra::ui::SelectorOf(s.kind)) {
            // A drop-down list: no typing, options in their given order.
            auto* combo = new QComboBox(this);
            for (const char* option : rule->options) combo->addItem(QString::fromLatin1(option));
            connect(combo, &QComboBox::currentIndexChanged, this,
                    [this, slot](int index) { OnSelection(slot, index); });
            control = combo;
        } else if (s.kind == SlotKind::Address) {
            auto* address = new AddressEdit(this);
            connect(address, &AddressEdit::addressChanged, this, [this, slot] { OnAddress(slot); });
            control = address;
        } else {
            auto* edit = new QLineEdit(this);
            if (s.kind == SlotKind::Password) {
                edit->setEchoMode(QLineEdit::Password);
                edit->setMaxLength(lumetra::ui::TextLimitOf(s.kind));  // no silent cut of a password
            }
            edit->setMinimumWidth(fieldWidth);
            connect(edit, &QLineEdit::textChanged, this,
                    [this, slot](const QString& text) { OnText(slot, text); });
            control = edit;
        }
        lumetra::ui::SetControlId(control, s.controlId);
        controls_[i] = control;

        auto* label = new QLabel(QString::fromLatin1(s.label), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1, Qt::AlignLeft);
        ++row;
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    lumetra::ui::SetControlId(ok, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    lumetra::ui::SetControlId(cancel, 2);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

const std::string& SettingsEditor::Slot(int index) const {
    static const std::string kNone;
    if (index < 0 || index >= SlotCount()) return kNone;
    return slots_[static_cast<std::size_t>(index)];
}

void SettingsEditor::SetSlot(int index, std::string_view text) {
    if (index < 0 || index >= SlotCount()) return;
    slots_[static_cast<std::size_t>(index)] = CutBytes(text, kSlotMax);
}

QWidget* SettingsEditor::ControlById(int controlId) const {
    return lumetra::ui::FindControl(this, controlId);
}

void SettingsEditor::showEvent(QShowEvent* event) {
    // Every run of the dialog opens it afresh from the slots; a window-system re-show does not.
    if (!event->spontaneous()) Open();
    QDialog::showEvent(event);
}

void SettingsEditor::Open() {
    opening_ = true;
    for (std::size_t i = 0; i < form_.fields.size(); ++i) {
        const SlotKind kind = form_.fields[i].kind;
        std::string& text = slots_[i];
        if (const lumetra::ui::SelectorRule* rule = lumetra::ui::SelectorOf(kind)) {
            // Only the exact option text selects that option; the slot itself stays as it is.
            int index = rule->otherwise;
            for (std::size_t o = 0; o < rule->options.size(); ++o)
                if (text == rule->options[o]) index = static_cast<int>(o);
            static_cast<QComboBox*>(controls_[i])->setCurrentIndex(index);
        } else if (kind == SlotKind::Password) {
            // A password is typed afresh every time; whatever the caller left there goes.
            text.clear();
            static_cast<QLineEdit*>(controls_[i])->clear();
        } else if (IsTextKind(kind)) {
            static_cast<QLineEdit*>(controls_[i])->setText(QString::fromStdString(text));
        } else if (kind == SlotKind::Address) {
            // The module's zero-padded numbers would read as octal later on: write them plainly.
            if (auto plain = lumetra::ui::PlainAddressText(text)) text = *plain;
            static_cast<AddressEdit*>(controls_[i])->SetAddress(lumetra::ui::InetAddrOf(text));
        }
    }
    opening_ = false;
}

void SettingsEditor::OnSelection(int slot, int index) {
    if (opening_) return;
    const lumetra::ui::SelectorRule* rule =
        lumetra::ui::SelectorOf(form_.fields[static_cast<std::size_t>(slot)].kind);
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < rule->options.size();
    const std::size_t option = static_cast<std::size_t>(valid ? index : rule->otherwise);
    slots_[static_cast<std::size_t>(slot)] = rule->options[option];
}

void SettingsEditor::OnText(int slot, const QString& text) {
    if (opening_) return;
    const int limit = lumetra::ui::TextLimitOf(form_.fields[static_cast<std::size_t>(slot)].kind);
    slots_[static_cast<std::size_t>(slot)] = CutChars(text, limit);
}

void SettingsEditor::OnAddress(int slot) {
    if (opening_) return;
    auto* address = static_cast<AddressEdit*>(controls_[static_cast<std::size_t>(slot)]);
    slots_[static_cast<std::size_t>(slot)] = address->DottedText().toStdString();
}
