// SPDX-License-Identifier: MIT
// ValueField: value field with a changed-text colour.
#include "value_field.h"

#include <QPalette>

namespace lumetra::ui {

ValueField::ValueField(QWidget* parent) : ElidingLabel(QStringLiteral("-"), parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ApplyColour();
}

void ValueField::UpdateText(const QString& text) {
    const QString before = this->text();
    setText(text);
    changed_ = this->text() != before;
    stale_ = false;
    ApplyColour();
    SetToolTipNote(QString());
    update();
}

void ValueField::SetStale(bool stale, const QString& note) {
    if (stale_ == stale && ToolTipNote() == note) return;
    stale_ = stale;
    ApplyColour();
    SetToolTipNote(stale ? note : QString());
    update();
}

void ValueField::ApplyColour() {
    // Only the text colour follows the flag; the label never fills its background, so the
    // dialog's own background shows through whatever the colour.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, TextColour());
    setPalette(p);
}

}  // namespace lumetra::ui
