// AddressEdit: four number fields separated by dots, moving on as an octet is complete.
#include "address_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <utility>

namespace {

// One octet while typing: up to three digits (a value above 255 is corrected afterwards, with a
// notice), or a dotted address being typed or pasted, which is spread over the fields.
class OctetValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) return Intermediate;
        bool dotted = false;
        for (QChar c : input) {
            if (c == QLatin1Char('.')) dotted = true;
            else if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
        }
        if (dotted) return input.size() <= 15 ? Acceptable : Invalid;
        return input.size() <= 3 ? Acceptable : Invalid;
    }
};

QString OutOfRange(const QString& typed) {
    return QStringLiteral("%1 is not a valid entry. Please specify a value between 0 and 255.").arg(typed);
}

}  // namespace

AddressEdit::AddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(0);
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
        part->setMaxLength(15);  // a pasted dotted address arrives whole, then is spread
        part->setValidator(validator);
        part->setFixedWidth(width);
        part->setObjectName(QStringLiteral("part%1").arg(i));
        part->installEventFilter(this);
        connect(part, &QLineEdit::textChanged, this, [this, i] { OnPartEdited(i); });
        row->addWidget(part);
        parts_[static_cast<std::size_t>(i)] = part;
    }
    setFocusProxy(parts_[0]);
}

void AddressEdit::SetAddress(std::uint32_t address) {
    setting_ = true;
    for (int i = 0; i < 4; ++i)
        parts_[static_cast<std::size_t>(i)]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
    setting_ = false;
}

std::uint32_t AddressEdit::Address() const {
    std::uint32_t address = 0;
    for (QLineEdit* part : parts_) {
        // The validator keeps a field to 0..255 or empty; empty reads as 0.
        const std::uint32_t octet = part->text().toUInt() & 0xFF;
        address = (address << 8) | octet;
    }
    return address;
}

QString AddressEdit::DottedText() const {
    const std::uint32_t a = Address();
    return QStringLiteral("%1.%2.%3.%4")
        .arg((a >> 24) & 0xFF)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

QLineEdit* AddressEdit::Part(int index) const {
    if (index < 0 || index >= 4) return nullptr;
    return parts_[static_cast<std::size_t>(index)];
}

void AddressEdit::MoveTo(int index, bool byItself) {
    QLineEdit* next = parts_[static_cast<std::size_t>(index)];
    next->setFocus();
    next->selectAll();
    movedByItself_ = byItself;
}

void AddressEdit::Spread(int index, const QString& dotted) {
    const QStringList numbers = dotted.split(QLatin1Char('.'));
    setting_ = true;
    int last = index;
    for (int n = 0; n < numbers.size() && index + n < 4; ++n) {
        QString text = numbers[n].left(3);
        if (text.toInt() > 255) {
            notice_ = OutOfRange(numbers[n]);
            text = QStringLiteral("255");
        }
        parts_[static_cast<std::size_t>(index + n)]->setText(text);
        last = index + n;
    }
    setting_ = false;
    if (!notice_.isEmpty()) {
        setToolTip(notice_);
        emit corrected(notice_);
    }
    QLineEdit* end = parts_[static_cast<std::size_t>(last)];
    end->setFocus();
    end->setCursorPosition(end->text().size());
    movedByItself_ = false;
    emit addressChanged();
}

void AddressEdit::OnPartEdited(int index) {
    if (setting_) return;
    QLineEdit* part = parts_[static_cast<std::size_t>(index)];
    if (part->text().contains(QLatin1Char('.'))) {
        notice_.clear();
        Spread(index, part->text());
        return;
    }
    if (part->text().toInt() > 255) {
        // Never a silent change: the number becomes the largest one allowed, and the field says so.
        notice_ = OutOfRange(part->text());
        setToolTip(notice_);
        setting_ = true;
        part->setText(QStringLiteral("255"));
        setting_ = false;
        emit corrected(notice_);
    }
    // A complete octet moves the caret on, as typing an address expects.
    if (part->hasFocus() && part->text().size() == 3 && part->cursorPosition() == 3 && index < 3)
        MoveTo(index + 1, true);
    emit addressChanged();
}

bool AddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool movedByItself = std::exchange(movedByItself_, false);
    for (int i = 0; i < 4; ++i) {
        QLineEdit* part = parts_[static_cast<std::size_t>(i)];
        if (watched != part) continue;
        // "." jumps to the next number, unless the caret has just moved on by itself.
        if (key->key() == Qt::Key_Period || key->text() == QStringLiteral(".")) {
            if (!movedByItself && i < 3 && !part->text().isEmpty()) MoveTo(i + 1, false);
            return true;
        }
        // Backspace at the start of a number goes back to the end of the previous one.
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
