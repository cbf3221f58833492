// SPDX-License-Identifier: MIT
// AddressEdit: four number fields separated by dots, moving on as an octet is complete.
#include "address_edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <utility>

namespace lumetra::ui {

namespace {

// One octet while typing: up to three digits (a value above 255 is corrected afterwards, with a
// notice), or a dotted address being typed or pasted, which is spread over the fields.
class OctetValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) return Intermediate;
        bool dotted = false;
        bool blank = false;
        for (QChar c : input) {
            if (c == QLatin1Char('.')) dotted = true;
            else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) blank = true;
            else if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
        }
        // Blanks only come with a paste; they are dropped when it is spread.
        if (dotted || blank) return input.size() <= 31 ? Acceptable : Invalid;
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
        part->setMaxLength(31);  // a pasted dotted address arrives whole, then is spread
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
    for (int i = 0; i < 4; ++i) {
        const QString text = QString::number((address >> (24 - 8 * i)) & 0xFF);
        parts_[static_cast<std::size_t>(i)]->setText(text);
        before_[static_cast<std::size_t>(i)] = text;
    }
    setting_ = false;
}

void AddressEdit::Clear() {
    setting_ = true;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        parts_[i]->clear();
        before_[i].clear();
    }
    setting_ = false;
}

bool AddressEdit::Complete() const {
    for (const QLineEdit* part : parts_)
        if (part->text().isEmpty()) return false;
    return true;
}

void AddressEdit::SetNotice(const QString& notice) {
    if (notice.isEmpty()) noticePart_ = -1;
    if (notice == notice_) return;
    notice_ = notice;
    setToolTip(notice_);
    emit noticeChanged(notice_);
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

void AddressEdit::Spread(int index, const QString& dotted, bool whole) {
    const QStringList numbers = dotted.split(QLatin1Char('.'));
    QString notice;
    noticePart_ = -1;
    setting_ = true;
    int last = index;
    for (int p = index; p < 4; ++p) {
        const int n = p - index;
        QLineEdit* part = parts_[static_cast<std::size_t>(p)];
        if (n >= numbers.size()) {
            if (whole) part->clear();
            continue;
        }
        QString text = numbers[n].left(3);
        if (text.toInt() > 255) {
            notice = OutOfRange(numbers[n]);
            noticePart_ = p;
            text = QStringLiteral("255");
        }
        part->setText(text);
        last = p;
    }
    for (int p = 0; p < 4; ++p) before_[static_cast<std::size_t>(p)] = parts_[static_cast<std::size_t>(p)]->text();
    setting_ = false;
    SetNotice(notice);
    if (!notice.isEmpty()) emit corrected(notice);
    QLineEdit* end = parts_[static_cast<std::size_t>(last)];
    end->setFocus();
    end->setCursorPosition(end->text().size());
    movedByItself_ = false;
    emit addressChanged();
}

namespace {

// Up to four numbers of digits joined by dots ("10.0.0" too); blanks around are dropped.
bool IsDotted(const QString& text) {
    const QStringList numbers = text.split(QLatin1Char('.'));
    if (numbers.size() < 2 || numbers.size() > 4) return false;
    for (const QString& n : numbers) {
        if (n.isEmpty() || n.size() > 3) return false;
        for (QChar c : n)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

bool IsNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 3) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// What a change of `before` into `after` inserted, when it kept a start and an end of it.
QString Inserted(const QString& before, const QString& after) {
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return after.mid(head, after.size() - head - tail);
}

}  // namespace

bool AddressEdit::Paste(int index, const QString& text) {
    if (index < 0 || index >= 4) return false;
    const QString trimmed = text.trimmed();
    if (IsDotted(trimmed)) {
        // An address pasted anywhere is the whole address: it starts at the first number.
        Spread(0, trimmed, true);
        return true;
    }
    if (!IsNumber(trimmed)) return false;
    QLineEdit* part = parts_[static_cast<std::size_t>(index)];
    part->insert(trimmed);
    return true;
}

void AddressEdit::OnPartEdited(int index) {
    if (setting_) return;
    QLineEdit* part = parts_[static_cast<std::size_t>(index)];
    const QString text = part->text();
    QString& before = before_[static_cast<std::size_t>(index)];
    if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t'))) {
        // Typed dots are caught before they arrive: this is a paste (by mouse or menu). The
        // whole text, when it is an address, else what the paste inserted into the number.
        const QString whole = text.trimmed();
        const QString pasted = IsDotted(whole) ? whole : Inserted(before, text).trimmed();
        if (IsDotted(pasted)) {
            Spread(0, pasted, true);
            return;
        }
        // Nothing that reads as an address: the number stays as it was.
        setting_ = true;
        part->setText(before);
        setting_ = false;
        return;
    }
    if (text.toInt() > 255) {
        // Never a silent change: the number becomes the largest one allowed, and the field says so.
        const QString notice = OutOfRange(text);
        setting_ = true;
        part->setText(QStringLiteral("255"));
        setting_ = false;
        noticePart_ = index;
        SetNotice(notice);
        emit corrected(notice);
    } else if (index == noticePart_) {
        // The number it was about has been put right: the notice has done its work.
        SetNotice(QString());
    }
    before = part->text();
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
        // A paste is taken whole from the clipboard, whatever the caret position.
        if (key->matches(QKeySequence::Paste)) {
            Paste(i, QGuiApplication::clipboard()->text());
            return true;
        }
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

}  // namespace lumetra::ui
