// SPDX-License-Identifier: MIT
// ValueField: value field with a changed-text colour.
#include "value_field.h"

#include <QPalette>

namespace lumetra::ui {

ValueField::ValueField(QWidget* parent) : ElidingLabel(QStringLiteral("-"), parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ApplyColour();
    setAccessibleDescription(text());
}

void ValueField::UpdateText(const QString& text) {
    const QString before = this->text();
    setText(text);
    changed_ = this->text() != before;
    stale_ = false;
    ApplyColour();
    SetToolTipNote(QString());
    Describe();
    update();
}

void ValueField::SetStale(bool stale, const QString& note) {
    if (stale_ == stale && ToolTipNote() == note) return;
    stale_ = stale;
    ApplyColour();
    SetToolTipNote(stale ? note : QString());
    Describe();
    update();
}

void ValueField::Describe() {
    QString description = text();
    if (stale_) {
        QString why = ToolTipNote();
        why.replace(QLatin1Char('\n'), QStringLiteral("; "));
        description += why.isEmpty() ? QStringLiteral(" (not current)") : QStringLiteral(" (not current, %1)").arg(why);
    }
    // The toolkit tells assistive technology of a new description (DescriptionChanged), so a
    // screen reader following the field hears the new value; the same one again is no news.
    if (description != accessibleDescription()) setAccessibleDescription(description);
}

void ValueField::ApplyColour() {
    // Only the text colour follows the flag; the label never fills its background, so the
    // dialog's own background shows through whatever the colour.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, TextColour());
    setPalette(p);
}

}  // namespace lumetra::ui
