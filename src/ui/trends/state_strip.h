// SPDX-License-Identifier: MIT
// A strip beneath the plots: a state that holds over time (port state, steps removed, the
// board's synchronisation) as coloured runs, one paint per pixel column, with the same time
// span and plot edges as the plots above it.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "trend_sampler.h"

namespace lumetra::ui {

class StateStrip : public QWidget {
    Q_OBJECT
public:
    using Colour = std::function<QColor(int code)>;
    using Text = std::function<QString(int code)>;

    StateStrip(const QString& title, Colour colour, Text text, QWidget* parent = nullptr);

    // Shows `track` over [fromNs, toNs] between the x positions left and right (the plots'
    // plot area); the track must outlive the strip.
    void Show(const StateTrack* track, std::int64_t fromNs, std::int64_t toNs, double left, double right);
    void SetCursorTime(std::int64_t timeNs);
    // The text of the code at timeNs ("SLAVE"), empty where nothing is known.
    QString TextAt(std::int64_t timeNs) const;
    const QString& Title() const { return title_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    Colour colour_;
    Text text_;
    const StateTrack* track_ = nullptr;
    std::int64_t fromNs_ = 0;
    std::int64_t toNs_ = 1;
    std::int64_t cursorNs_ = -1;
    double left_ = 0;
    double right_ = 0;
};

}  // namespace lumetra::ui
