// SPDX-License-Identifier: MIT
// TDEV and MTIE of the offset against the observation interval, on log-log axes, with an
// optional limit line the user sets.
#pragma once

#include <QChartView>
#include <optional>
#include <vector>

#include "trend_stability.h"

class QLineSeries;
class QLogValueAxis;

namespace lumetra::ui {

class StabilityChart : public QChartView {
    Q_OBJECT
public:
    explicit StabilityChart(QWidget* parent = nullptr);

    // Shows the points; values of 0 (a flat series) have no place on a log axis and are left out.
    void Show(const std::vector<trend::StabilityPoint>& points);
    // The limit line in ns, or none.
    void SetLimit(std::optional<double> limitNs);

    QLineSeries* Tdev() const { return tdev_; }
    QLineSeries* Mtie() const { return mtie_; }
    QLineSeries* Limit() const { return limit_; }

private:
    void FitAxes();

    QLineSeries* tdev_;
    QLineSeries* mtie_;
    QLineSeries* limit_;
    QLogValueAxis* tauAxis_;
    QLogValueAxis* valueAxis_;
    std::vector<trend::StabilityPoint> points_;
    std::optional<double> limitNs_;
};

}  // namespace lumetra::ui
