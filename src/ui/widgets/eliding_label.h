// SPDX-License-Identifier: MIT
// ElidingLabel: a one-line text that ends in "…" when it does not fit, whole in its tooltip.
#pragma once

#include <QLabel>

namespace lumetra::ui {

class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The whole text, however much of it is drawn.
    QString FullText() const { return text(); }
    // True when the text is wider than the field and is drawn cut, ending in "…".
    bool IsElided() const;
    // The text as drawn now.
    QString ShownText() const;
    // Makes the tooltip the whole text when the text is cut and empty otherwise. Done on every
    // paint, resize and tooltip request; callers that change the text may call it at once.
    // The label owns its tooltip: one set from outside lasts until the next of these.
    void SyncToolTip();
    // A line the tooltip always carries, after the whole text when that is cut (e.g. when the
    // value was last read); empty for none.
    void SetToolTipNote(const QString& note);
    QString ToolTipNote() const { return note_; }

    // Narrow enough to be given any width: the text is cut, never the window widened.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QString note_;
};

}  // namespace lumetra::ui
