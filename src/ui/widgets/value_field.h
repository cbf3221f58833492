// ValueField: a value field whose text turns red when its last update changed it.
#pragma once

#include <QColor>

#include "eliding_label.h"

// A text too long for the field is drawn cut with "…" and shown whole in the tooltip; text()
// and FullText() always give the whole text.
class ValueField : public ElidingLabel {
    Q_OBJECT
public:
    static constexpr QColor kChangedColour{255, 63, 63};
    static constexpr QColor kSameColour{0, 0, 0};

    // Starts with the text "-" and `changed` set, so it shows red until an update leaves it
    // unchanged.
    explicit ValueField(QWidget* parent = nullptr);

    // Shows `text` and records whether it differs (case-sensitive) from what was shown. The
    // whole texts are compared, not what fits on screen.
    void UpdateText(const QString& text);
    bool changed() const { return changed_; }
    // The colour the text is drawn in now.
    QColor TextColour() const { return changed_ ? kChangedColour : kSameColour; }

private:
    void ApplyColour();
    bool changed_ = true;
};
