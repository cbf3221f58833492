// SPDX-License-Identifier: MIT
// AddressEdit: an IPv4 address entry of four numeric fields (0 to 255) in one frame.
#pragma once

#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>

class QLineEdit;

namespace lumetra::ui {

class AddressEdit : public QFrame {
    Q_OBJECT
public:
    explicit AddressEdit(QWidget* parent = nullptr);

    // Shows `address` (host byte order) in the four fields; emits nothing.
    void SetAddress(std::uint32_t address);
    // Empties the four fields (an address not known); emits nothing.
    void Clear();
    // Every one of the four numbers is given (none left empty).
    bool Complete() const;
    // The address shown, host byte order; an empty field counts as 0.
    std::uint32_t Address() const;
    // The address shown as plain dotted decimal ("10.0.0.1").
    QString DottedText() const;
    // Field 0 (first octet) to 3; null for any other index.
    QLineEdit* Part(int index) const;

    // The correction made to what the user typed last ("300 is not a valid entry. ..."), also
    // the control's tooltip; empty when there was none or the user has typed on since.
    QString Notice() const { return notice_; }
    void ClearNotice() { SetNotice(QString()); }
    // Takes a pasted text: blanks around it are dropped; a dotted address fills the numbers
    // from the first one on (numbers it does not give are emptied); a plain number goes into
    // part `index` as typed. False when the text is neither (nothing changes then).
    bool Paste(int index, const QString& text);

signals:
    // One of the four numbers was changed by the user (typing, pasting, deleting).
    void addressChanged();
    // A number the user typed was corrected (above 255 becomes 255); `text` says so.
    void corrected(const QString& text);
    // Notice() changed (a correction was made, or the user typed on after one).
    void noticeChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnPartEdited(int index);
    // Spreads a dotted address over the parts from `index` on; `whole` empties the parts the
    // address does not reach.
    void Spread(int index, const QString& dotted, bool whole);
    void SetNotice(const QString& notice);
    void MoveTo(int index, bool byItself);

    std::array<QLineEdit*, 4> parts_{};
    bool setting_ = false;
    // The caret moved on by itself after a complete number: a "." typed now is the user's own
    // way of moving on, and must not move it once more.
    bool movedByItself_ = false;
    QString notice_;
    int noticePart_ = -1;  // the number the notice is about
    std::array<QString, 4> before_{};  // each part's text before the user's last change
};

}  // namespace lumetra::ui
