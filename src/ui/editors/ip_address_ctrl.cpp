// CIpAddressCtrl: four number fields separated by dots, moving on as an octet is complete.
#include "ip_address_ctrl.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace {

// One octet: up to three digits worth at most 255, or empty while the user types. Anything
// else is refused outright (QIntValidator would let "309" stand as intermediate input).
class OctetValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // QLineEdit drops an edit judged Invalid and keeps its former text: a 9 typed after "30" would
    // give 309, so "30" stays.
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) return Intermediate;
        if (input.size() > 3) return Invalid;
        // Needed before toInt, which also takes signs and surrounding spaces: "-5" would otherwise
        // pass as at most 255.
        for (QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
        return input.toInt() <= 255 ? Acceptable : Invalid;
    }
};

}  // namespace

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(0);
    // One validator serves all four fields, since it holds no state; the control owns it as its
    // parent.
    auto* validator = new OctetValidator(this);
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            row->addWidget(dot);
        }
        auto* part = new QLineEdit(this);
        part->setFrame(false);
        part->setAlignment(Qt::AlignCenter);
        part->setMaxLength(3);
        part->setValidator(validator);
        part->setFixedWidth(width);
        part->setObjectName(QStringLiteral("part%1").arg(i));
        // The filter sees keys before the field does; otherwise the validator would just refuse a
        // dot.
        part->installEventFilter(this);
        connect(part, &QLineEdit::textChanged, this, [this, i] { OnPartEdited(i); });
        row->addWidget(part);
        parts_[static_cast<std::size_t>(i)] = part;
    }
    // Focus given to the control as a whole lands in the first octet.
    setFocusProxy(parts_[0]);
}

void CIpAddressCtrl::SetAddress(std::uint32_t address) {
    // setText emits textChanged at once, so OnPartEdited runs inside this loop; the flag keeps it
    // from announcing an address that is still half old.
    setting_ = true;
    // The shifts are 24, 16, 8 and 0, so 0x0A000001 fills the fields with 10, 0, 0 and 1.
    for (int i = 0; i < 4; ++i)
        parts_[static_cast<std::size_t>(i)]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
    setting_ = false;
}

std::uint32_t CIpAddressCtrl::Address() const {
    std::uint32_t address = 0;
    for (QLineEdit* part : parts_) {
        // The validator keeps a field to 0..255 or empty; empty reads as 0.
        const std::uint32_t octet = part->text().toUInt() & 0xFF;
        // Field 0 is taken first and ends in the top byte: 10, 0, 0, 1 gives 0x0A000001.
        address = (address << 8) | octet;
    }
    return address;
}

QString CIpAddressCtrl::DottedText() const {
    // Built from the number rather than the field texts, so an empty field gives "0" and "010"
    // gives "10".
    const std::uint32_t a = Address();
    return QStringLiteral("%1.%2.%3.%4")
        .arg((a >> 24) & 0xFF)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

QLineEdit* CIpAddressCtrl::Part(int index) const {
    if (index < 0 || index >= 4) return nullptr;
    return parts_[static_cast<std::size_t>(index)];
}

void CIpAddressCtrl::OnPartEdited(int index) {
    if (setting_) return;
    QLineEdit* part = parts_[static_cast<std::size_t>(index)];
    // A complete octet moves the caret on, as typing an address expects.
    if (part->hasFocus() && part->text().size() == 3 && part->cursorPosition() == 3 && index < 3) {
        // Selecting the next octet lets the following digit replace it. A caret short of the end,
        // as when a middle digit is corrected, stays where it is.
        QLineEdit* next = parts_[static_cast<std::size_t>(index + 1)];
        next->setFocus();
        next->selectAll();
    }
    // Emitted for incomplete octets too, so a listener calling Address() may read 0 for a field
    // just emptied.
    emit addressChanged();
}

bool CIpAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 4; ++i) {
        QLineEdit* part = parts_[static_cast<std::size_t>(i)];
        if (watched != part) continue;
        // "." jumps to the next number; Backspace at the start of a number goes back.
        if ((key->key() == Qt::Key_Period || key->text() == QStringLiteral(".")) && i < 3) {
            // In an empty field the dot is swallowed without moving: after "192" has already moved
            // the caret on to an empty field, the dot typed next does not skip it.
            if (!part->text().isEmpty()) {
                parts_[static_cast<std::size_t>(i + 1)]->setFocus();
                parts_[static_cast<std::size_t>(i + 1)]->selectAll();
            }
            return true;
        }
        // With a selection, Backspace must reach the field to delete it. Otherwise this press only
        // moves the caret behind the previous number; the next one deletes a digit.
        if (key->key() == Qt::Key_Backspace && part->cursorPosition() == 0 && !part->hasSelectedText() &&
            i > 0) {
            QLineEdit* prev = parts_[static_cast<std::size_t>(i - 1)];
            prev->setFocus();
            prev->setCursorPosition(prev->text().size());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
