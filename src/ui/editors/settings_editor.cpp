// SPDX-License-Identifier: MIT
// SettingsEditor: builds the controls of its table, shows the slots, copies changes back.
#include "settings_editor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QValidator>
#include <utility>

#include "address_edit.h"
#include "address_text.h"
#include "control_id.h"
#include "control_ids.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::ui {


namespace {

// Cuts UTF-8 text at `max` bytes without splitting a character.
std::string CutBytes(std::string_view text, std::size_t max) { return std::string(lumetra::CutUtf8(text, max)); }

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

// A field that takes at most `limit` bytes of UTF-8, as the module stores it: what is typed or
// pasted past the limit is cut at a character boundary, never inside one.
class ByteLimitValidator final : public QValidator {
public:
    ByteLimitValidator(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    State validate(QString& input, int& pos) const override {
        const QByteArray utf8 = input.toUtf8();
        if (utf8.size() <= limit_) return Acceptable;
        const std::string cut = CutBytes(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                         static_cast<std::size_t>(limit_));
        input = QString::fromStdString(cut);
        pos = std::min(pos, static_cast<int>(input.size()));
        return Acceptable;
    }

private:
    int limit_;
};

bool IsLineKind(SlotKind kind) {
    return kind == SlotKind::Text || kind == SlotKind::ByteText || kind == SlotKind::Password;
}

// Gives each text an Alt shortcut on its first letter not taken yet ("&Priority 1 :"),
// trying the starts of words first; the text shown stays the same.
QString WithMnemonic(const QString& text, QSet<QChar>& taken) {
    auto tryAt = [&](qsizetype i) -> std::optional<QString> {
        const QChar c = text.at(i).toUpper();
        if (!text.at(i).isLetterOrNumber() || taken.contains(c)) return std::nullopt;
        taken.insert(c);
        QString marked = text;
        marked.insert(i, QLatin1Char('&'));
        return marked;
    };
    for (qsizetype i = 0; i < text.size(); ++i)
        if (i == 0 || text.at(i - 1) == QLatin1Char(' '))
            if (auto m = tryAt(i)) return *m;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (auto m = tryAt(i)) return *m;
    return text;
}

QString ByteCount(const QString& text, int limit) {
    return QStringLiteral("%1/%2 bytes").arg(text.toUtf8().size()).arg(limit);
}

}  // namespace

SettingsEditor::SettingsEditor(const EditorForm& form, QWidget* parent)
    : QDialog(parent),
      form_(form),
      slots_(form.fields.size()),
      controls_(form.fields.size(), nullptr),
      notes_(form.fields.size(), nullptr),
      notRead_(form.fields.size(), false) {
    setWindowTitle(QString::fromLatin1(form.caption));
    BuildControls();
}

void SettingsEditor::BuildControls() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const int fieldWidth = fontMetrics().averageCharWidth() * 26;
    // OK and Cancel take their letters first, so that a label never steals them.
    QSet<QChar> taken{QLatin1Char('O'), QLatin1Char('C')};
    int row = 0;
    for (std::size_t i = 0; i < form_.fields.size(); ++i) {
        const EditorSlot& s = form_.fields[i];
        if (s.kind == SlotKind::NotShown) continue;
        const int slot = static_cast<int>(i);
        QWidget* control = nullptr;
        if (s.kind == SlotKind::Choice) {
            // A drop-down list: no typing, options in their given order.
            auto* combo = new QComboBox(this);
            for (const char* option : s.options) combo->addItem(QString::fromLatin1(option));
            connect(combo, &QComboBox::currentIndexChanged, this,
                    [this, slot](int index) { OnSelection(slot, index); });
            control = combo;
        } else if (s.kind == SlotKind::Address) {
            auto* address = new AddressEdit(this);
            connect(address, &AddressEdit::addressChanged, this, [this, slot] { OnAddress(slot); });
            connect(address, &AddressEdit::noticeChanged, this, [this, slot] { UpdateNote(slot); });
            control = address;
        } else {
            auto* edit = new QLineEdit(this);
            if (s.kind == SlotKind::Password) edit->setEchoMode(QLineEdit::Password);
            // Texts the module keeps in fixed fields take no more than their bytes.
            if (s.kind == SlotKind::ByteText || s.kind == SlotKind::Password)
                edit->setValidator(new ByteLimitValidator(s.limit, edit));
            edit->setMinimumWidth(fieldWidth);
            connect(edit, &QLineEdit::textChanged, this,
                    [this, slot](const QString& text) { OnText(slot, text); });
            control = edit;
        }
        SetControlId(control, s.controlId);
        controls_[i] = control;

        auto* label = new QLabel(WithMnemonic(QString::fromLatin1(s.label), taken), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(control);
        control->setAccessibleName(QString::fromLatin1(s.label).remove(QLatin1Char(':')).trimmed());

        auto* note = new QLabel(this);
        note->setObjectName(QStringLiteral("note%1").arg(s.controlId));
        note->setWordWrap(true);
        note->setMinimumWidth(fontMetrics().averageCharWidth() * 16);
        note->setMaximumWidth(fontMetrics().averageCharWidth() * 40);
        notes_[i] = note;

        grid->addWidget(label, row, 0);
        // At its own height, however many lines the note beside it takes.
        grid->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(note, row, 2);
        ++row;
    }

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    SetControlId(ok, dialog_controls::kOk);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setAutoDefault(false);
    SetControlId(cancel, dialog_controls::kCancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    generalNote_ = new QLabel(this);
    generalNote_->setObjectName(QStringLiteral("refusal"));
    generalNote_->setWordWrap(true);
    generalNote_->setStyleSheet(QStringLiteral("color: #b00000;"));
    generalNote_->setMaximumWidth(fontMetrics().averageCharWidth() * 70);
    generalNote_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(generalNote_);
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

void SettingsEditor::MarkNotRead(int index) {
    if (index < 0 || index >= SlotCount()) return;
    const auto i = static_cast<std::size_t>(index);
    slots_[i].clear();
    notRead_[i] = true;
}

bool SettingsEditor::Missing(int index) const {
    if (index < 0 || index >= SlotCount()) return false;
    const auto i = static_cast<std::size_t>(index);
    if (!notRead_[i] || controls_[i] == nullptr) return false;
    // An address is the user's only when every number was typed: an empty one would be sent as 0.
    if (auto* address = qobject_cast<AddressEdit*>(controls_[i])) return !address->Complete();
    return slots_[i].empty();
}

std::optional<SlotRefusal> SettingsEditor::Validate() const {
    for (int i = 0; i < SlotCount(); ++i) {
        if (!Missing(i)) continue;
        QString label = QString::fromLatin1(form_.fields[static_cast<std::size_t>(i)].label);
        label = label.remove(QLatin1Char(':')).trimmed();
        return SlotRefusal{i, label.toStdString() + " was not read from the module: enter a value"};
    }
    if (check_) return check_(*this);
    return std::nullopt;
}

QWidget* SettingsEditor::ControlById(int controlId) const {
    return FindControl(this, controlId);
}

QLabel* SettingsEditor::NoteOf(int index) const {
    if (index < 0 || index >= SlotCount()) return nullptr;
    return notes_[static_cast<std::size_t>(index)];
}

QString SettingsEditor::RefusalText() const {
    return refusal_ ? QString::fromStdString(refusal_->reason) : QString();
}

void SettingsEditor::showEvent(QShowEvent* event) {
    // Every run of the dialog opens it afresh from the slots; a window-system re-show does not,
    // nor the run that follows a refusal, which keeps what the user typed.
    if (!event->spontaneous()) {
        if (!std::exchange(keepEdits_, false)) Open();
    }
    QDialog::showEvent(event);
}

void SettingsEditor::accept() {
    if (auto refusal = Validate()) {
        ShowRefusal(*refusal);
        keepEdits_ = false;  // still open: nothing to keep across a showing
        return;
    }
    ClearRefusal();
    QDialog::accept();
}

void SettingsEditor::ShowRefusal(const SlotRefusal& refusal) {
    ClearRefusal();
    if (refusal.slot >= SlotCount()) return;
    refusal_ = refusal;
    keepEdits_ = true;
    if (refusal.slot < 0) {
        refusal_->slot = -1;
        generalNote_->setText(QString::fromStdString(refusal.reason));
        generalNote_->show();
        for (QWidget* control : controls_) {
            if (!control) continue;
            control->setFocus(Qt::OtherFocusReason);
            break;
        }
        return;
    }
    const auto index = static_cast<std::size_t>(refusal.slot);
    UpdateNote(refusal.slot);
    if (QWidget* control = controls_[index]) {
        control->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
    }
}

void SettingsEditor::ClearRefusal() {
    if (!refusal_) return;
    const int slot = refusal_->slot;
    refusal_.reset();
    generalNote_->clear();
    generalNote_->hide();
    if (slot >= 0) UpdateNote(slot);
}

// The note beside a field: why it was refused, else the address correction, else how many
// bytes a byte-limited text takes.
void SettingsEditor::UpdateNote(int slot) {
    const auto index = static_cast<std::size_t>(slot);
    QLabel* note = notes_[index];
    if (note == nullptr) return;
    const EditorSlot& s = form_.fields[index];
    QString text;
    bool warn = false;
    if (refusal_ && refusal_->slot == slot) {
        text = QString::fromStdString(refusal_->reason);
        warn = true;
    } else if (Missing(slot)) {
        // Nothing was read for it, and nothing is made up: the user gives the value.
        text = QStringLiteral("not read");
        warn = true;
    } else if (auto* address = qobject_cast<AddressEdit*>(controls_[index]); address && !address->Notice().isEmpty()) {
        text = address->Notice();
        warn = true;
    } else if (s.kind == SlotKind::ByteText) {
        text = ByteCount(static_cast<QLineEdit*>(controls_[index])->text(), s.limit);
    }
    note->setText(text);
    note->setStyleSheet(warn ? QStringLiteral("color: #b00000;") : QString());
    note->setAccessibleDescription(text);
}

void SettingsEditor::Open() {
    opening_ = true;
    ClearRefusal();
    for (std::size_t i = 0; i < form_.fields.size(); ++i) {
        const EditorSlot& s = form_.fields[i];
        std::string& text = slots_[i];
        const bool unknown = notRead_[i] && text.empty();
        if (s.kind == SlotKind::Choice) {
            // Only the exact option text selects that option; the slot itself stays as it is.
            // A value not read selects nothing.
            int index = unknown ? -1 : s.otherwise;
            for (std::size_t o = 0; o < s.options.size(); ++o)
                if (text == s.options[o]) index = static_cast<int>(o);
            static_cast<QComboBox*>(controls_[i])->setCurrentIndex(index);
        } else if (s.kind == SlotKind::Password) {
            // A password is typed afresh every time; whatever the caller left there goes.
            text.clear();
            static_cast<QLineEdit*>(controls_[i])->clear();
        } else if (IsLineKind(s.kind)) {
            static_cast<QLineEdit*>(controls_[i])->setText(QString::fromStdString(text));
        } else if (s.kind == SlotKind::Address) {
            auto* address = static_cast<AddressEdit*>(controls_[i]);
            if (unknown) {
                address->Clear();
            } else {
                // The module's zero-padded numbers would read as octal later on: write them plainly.
                if (auto plain = PlainAddressText(text)) text = *plain;
                address->SetAddress(InetAddrOf(text));
            }
            address->ClearNotice();
        }
        if (controls_[i]) UpdateNote(static_cast<int>(i));
    }
    opening_ = false;
}

void SettingsEditor::OnSelection(int slot, int index) {
    if (opening_) return;
    const EditorSlot& s = form_.fields[static_cast<std::size_t>(slot)];
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < s.options.size();
    // No option at all: a value that was not read stays unknown rather than become one.
    if (!valid && notRead_[static_cast<std::size_t>(slot)]) return;
    const std::size_t option = static_cast<std::size_t>(valid ? index : s.otherwise);
    slots_[static_cast<std::size_t>(slot)] = s.options[option];
    if (refusal_ && refusal_->slot == slot) ClearRefusal();
    UpdateNote(slot);
}

void SettingsEditor::OnText(int slot, const QString& text) {
    if (!opening_) {
        const EditorSlot& s = form_.fields[static_cast<std::size_t>(slot)];
        // Byte-limited fields never hold more than their limit (the validator cuts it).
        slots_[static_cast<std::size_t>(slot)] =
            s.kind == SlotKind::Text ? CutChars(text, s.limit) : CutBytes(text.toStdString(), kSlotMax);
        if (refusal_ && refusal_->slot == slot) ClearRefusal();
    }
    UpdateNote(slot);
}

void SettingsEditor::OnAddress(int slot) {
    if (opening_) return;
    auto* address = static_cast<AddressEdit*>(controls_[static_cast<std::size_t>(slot)]);
    slots_[static_cast<std::size_t>(slot)] = address->DottedText().toStdString();
    if (refusal_ && refusal_->slot == slot) ClearRefusal();
    UpdateNote(slot);
}

}  // namespace lumetra::ui
