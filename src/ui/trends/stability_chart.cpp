// SPDX-License-Identifier: MIT
// The log-log plot of TDEV and MTIE.
#include "stability_chart.h"

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <algorithm>
#include <cmath>

namespace lumetra::ui {

// Plots two curves of positive values and an optional horizontal limit on logarithmic axes whose
// ranges follow the data in whole decades. The constructor puts series and axes into one chart,
// which owns them, so the members are borrowed pointers. Show and SetLimit each store their input
// and then call FitAxes, which works from both stored parts, so they can be called in either
// order.
StabilityChart::StabilityChart(QWidget* parent)
    : QChartView(parent), tdev_(new QLineSeries), mtie_(new QLineSeries), limit_(new QLineSeries),
      tauAxis_(new QLogValueAxis), valueAxis_(new QLogValueAxis) {
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("TDEV and MTIE of the offset"));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    tdev_->setName(QStringLiteral("TDEV"));
    mtie_->setName(QStringLiteral("MTIE"));
    limit_->setName(QStringLiteral("Limit"));
    tdev_->setPointsVisible(true);
    mtie_->setPointsVisible(true);
    tdev_->setPen(QPen(QColor(0x1f, 0x77, 0xb4), 2));
    mtie_->setPen(QPen(QColor(0xd6, 0x27, 0x28), 2));
    limit_->setPen(QPen(QColor(0x55, 0x55, 0x55), 1, Qt::DashLine));
    for (QLineSeries* s : {tdev_, mtie_, limit_}) chart->addSeries(s);
    tauAxis_->setTitleText(QStringLiteral("\u03c4 (s)"));
    tauAxis_->setLabelFormat(QStringLiteral("%g"));
    tauAxis_->setBase(10);
    tauAxis_->setMinorTickCount(-1);
    valueAxis_->setTitleText(QStringLiteral("ns"));
    valueAxis_->setLabelFormat(QStringLiteral("%g"));
    valueAxis_->setBase(10);
    valueAxis_->setMinorTickCount(-1);
    chart->addAxis(tauAxis_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);
    // attachAxis needs series and axis in the same chart already, so both are added before this
    // loop.
    for (QLineSeries* s : {tdev_, mtie_, limit_}) {
        s->attachAxis(tauAxis_);
        s->attachAxis(valueAxis_);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The view made a chart of its own before this one; setChart only lets go of it.
    QChart* madeByTheView = this->chart();
    setChart(chart);
    delete madeByTheView;
    setMinimumSize(260, 220);
    FitAxes();
}

void StabilityChart::Show(const std::vector<trend::StabilityPoint>& points) {
    points_ = points;
    QList<QPointF> tdev, mtie;
    for (const auto& p : points_) {
        if (p.tauSeconds <= 0) continue;
        // The two values are tested apart: a point with TDEV 0 and MTIE 5 still appears on the
        // MTIE curve.
        if (p.tdev > 0) tdev.append(QPointF(p.tauSeconds, p.tdev));
        if (p.mtie > 0) mtie.append(QPointF(p.tauSeconds, p.mtie));
    }
    tdev_->replace(tdev);
    mtie_->replace(mtie);
    FitAxes();
}

void StabilityChart::SetLimit(std::optional<double> limitNs) {
    // Zero or a negative limit counts as none, as it has no finite logarithm.
    limitNs_ = limitNs && *limitNs > 0 ? limitNs : std::nullopt;
    FitAxes();
}

void StabilityChart::FitAxes() {
    double tauLow = 1, tauHigh = 10, low = 0, high = 0;
    bool any = false;
    for (const auto& p : points_) {
        if (p.tauSeconds <= 0) continue;
        // The first positive tau replaces the defaults; otherwise taus of 20 and 300 would start
        // the axis at 1 instead of 10.
        tauLow = any ? std::min(tauLow, p.tauSeconds) : p.tauSeconds;
        tauHigh = any ? std::max(tauHigh, p.tauSeconds) : p.tauSeconds;
        for (double v : {p.tdev, p.mtie}) {
            if (v <= 0) continue;
            low = low > 0 ? std::min(low, v) : v;
            high = std::max(high, v);
        }
        any = true;
    }
    if (limitNs_) {
        low = low > 0 ? std::min(low, *limitNs_) : *limitNs_;
        high = std::max(high, *limitNs_);
    }
    // With no positive value and no limit, 1 and 1000 give an axis from 1 to 10000 below.
    if (low <= 0 || high <= 0) {
        low = 1;
        high = 1000;
    }
    // Whole decades around what is shown.
    const double tauMin = std::pow(10.0, std::floor(std::log10(tauLow)));
    // The factor lifts a maximum lying exactly on a decade into the next, keeping it off the
    // frame: 100 becomes 100.01 and the axis ends at 1000.
    const double tauMax = std::pow(10.0, std::ceil(std::log10(tauHigh * 1.0001)));
    tauAxis_->setRange(tauMin, std::max(tauMax, tauMin * 10));
    const double vMin = std::pow(10.0, std::floor(std::log10(low)));
    const double vMax = std::pow(10.0, std::ceil(std::log10(high * 1.0001)));
    valueAxis_->setRange(vMin, std::max(vMax, vMin * 10));
    QList<QPointF> line;
    // The ends are the axis limits just set, so the line is built after setRange and again at each
    // refit.
    if (limitNs_) line = {QPointF(tauAxis_->min(), *limitNs_), QPointF(tauAxis_->max(), *limitNs_)};
    limit_->replace(line);
    limit_->setVisible(limitNs_.has_value());
}

}  // namespace lumetra::ui
