// SPDX-License-Identifier: MIT
// ValueField: a value field whose text turns red when its last update changed it.
#pragma once

#include <QColor>

#include "eliding_label.h"

namespace lumetra::ui {

// A text too long for the field is drawn cut with "…" and shown whole in the tooltip; text()
// and FullText() always give the whole text. Screen readers get the whole text as the field's
// accessible description (its name is what the value is, set by the window), with "not
// current" while it is stale, and hear of every change of it.
class ValueField : public ElidingLabel {
    Q_OBJECT
public:
    static constexpr QColor kChangedColour{255, 63, 63};
    static constexpr QColor kSameColour{0, 0, 0};
    // A value the last refresh did not confirm: still the last one read, but maybe not current.
    static constexpr QColor kStaleColour{128, 128, 128};

    // Starts with the text "-" and `changed` set, so it shows red until an update leaves it
    // unchanged.
    explicit ValueField(QWidget* parent = nullptr);

    // Shows `text` and records whether it differs (case-sensitive) from what was shown. The
    // whole texts are compared, not what fits on screen.
    void UpdateText(const QString& text);
    bool changed() const { return changed_; }
    // Draws the text as stale (grey, `note` in the tooltip, e.g. when it was last read) until
    // the next update; false draws it as before.
    void SetStale(bool stale, const QString& note = QString());
    bool stale() const { return stale_; }
    // The colour the text is drawn in now.
    QColor TextColour() const { return stale_ ? kStaleColour : changed_ ? kChangedColour : kSameColour; }

private:
    void ApplyColour();
    // The accessible description follows the text and its staleness.
    void Describe();
    bool changed_ = true;
    bool stale_ = false;
};

}  // namespace lumetra::ui
