// SPDX-License-Identifier: MIT
// Board viewer controls built from tables and placed at their dialog-unit rectangles.
#include "viewer_layout.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "control_id.h"
#include "control_ids.h"
#include "eliding_label.h"

namespace lumetra::ui {

namespace {

namespace ids = viewer_controls;

constexpr ViewerField kReference[] = {{ids::kTimeReference, "Time :"}, {ids::kPpsReference, "PPS :"}};
constexpr ViewerField kState[] = {{ids::kSynchronized, "Synchronized :"},
                                  {ids::kHoldover, "Holdover :"},
                                  {ids::kFreeRun, "FreeRun :"},
                                  {ids::kPtpMode, "PTP :"}};
constexpr ViewerField kTime[] = {{ids::kYear, "Year :"},               {ids::kDayOfYear, "Day of Year :"},
                                 {ids::kTime, "Time :"},               {ids::kMillisecond, "Millisecond :"},
                                 {ids::kMicrosecond, "Microsecond :"}, {ids::kTimeScale, "TimeScale :"}};
constexpr ViewerField kVersions[] = {{ids::kFirmwareVersion, "Firmware Version :"},
                                     {ids::kFpgaVersion, "FPGA Version :"}};

constexpr ViewerField kAllFields[] = {kReference[0], kReference[1], kState[0], kState[1],
                                      kState[2],     kState[3],     kTime[0],  kTime[1],
                                      kTime[2],      kTime[3],      kTime[4],  kTime[5],
                                      kVersions[0],  kVersions[1]};

struct ViewerButton {
    int id;
    const char* text;
    DuRect rect;  // in the window
};

struct ViewerBox {
    const char* caption;  // null: fields without a group box
    std::span<const ViewerField> fields;
    DuRect rect;
};

constexpr int kInsetDu = 4;     // inside a box's frame
constexpr int kRowTopDu = 13;   // first row of a box, below its caption
constexpr int kRowPitchDu = 12;
constexpr int kRowHeightDu = 8;
constexpr int kGapDu = 3;       // between label and value

constexpr ViewerBox kBoxes[] = {
    {"Reference", kReference, {4, 4, 116, 52}},
    {"Horix State", kState, {4, 60, 116, 62}},
    {"Horix Time", kTime, {124, 4, 92, 84}},
    {nullptr, kVersions, {124, 79, 92, 34}},  // rows at 92 and 104, as if in a box
};
constexpr ViewerButton kButtons[] = {
    {ids::kRefSettings, "Ref Settings", {66, 36, 50, 14}},  // inside "Reference"
    {ids::kUpdate, "Update Horix", {166, 116, 50, 14}},
    {ids::kReset, "Reset Horix", {110, 221, 50, 14}},
    {ids::kSaveLog, "Save Log", {166, 221, 50, 14}},
};
constexpr DuRect kEventList{4, 134, 212, 83};

int TextWidth(const QFont& font, const char* text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(QString::fromLatin1(text)))) + 1;
}

// Right-aligned labels in a column as wide as the widest, values filling the rest of the box.
QWidget* MakeBox(QWidget& page, const DialogUnits& du, const ViewerBox& box) {
    const QRect frame = du.Rect(box.rect);
    QWidget* w = box.caption ? new QGroupBox(QString::fromLatin1(box.caption), &page)
                             : new QWidget(&page);
    w->setGeometry(frame);
    const int left = du.X(box.caption ? kInsetDu : 0);
    const int right = frame.width() - left;
    const int gap = du.X(kGapDu);
    int labelWidth = 0;
    for (const ViewerField& f : box.fields)
        labelWidth = std::max(labelWidth, TextWidth(w->font(), f.label));
    // A value keeps at least a few characters; a label cut short still shows its start.
    labelWidth = std::min(labelWidth, right - left - gap - du.X(16));
    int row = 0;
    for (const ViewerField& f : box.fields) {
        const int y = du.Y(kRowTopDu + row * kRowPitchDu);
        const int h = du.Y(kRowHeightDu);
        auto* label = new ElidingLabel(QString::fromLatin1(f.label), w);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(left, y, labelWidth, h);
        auto* value = new ElidingLabel(QStringLiteral("-"), w);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        SetControlId(value, f.id);
        // A screen reader says the value by its label and box.
        value->setAccessibleName(
            box.caption ? QStringLiteral("%1 (%2)").arg(QString::fromLatin1(f.label).remove(QLatin1Char(':')).trimmed(),
                                                        QString::fromLatin1(box.caption))
                        : QString::fromLatin1(f.label).remove(QLatin1Char(':')).trimmed());
        value->setGeometry(left + labelWidth + gap, y, right - left - labelWidth - gap, h);
        ++row;
    }
    return w;
}

}  // namespace

std::span<const ViewerField> ViewerFields() { return kAllFields; }

QListWidget* BuildViewerControls(QDialog& viewer) {
    // The viewer is a window of its own; it looks like the main window all the same.
    if (const QWidget* main = viewer.parentWidget()) viewer.setFont(main->font());
    const DialogUnits du(viewer.font());

    // The controls on a page of the template's size, which scrolls where the screen is smaller.
    auto* page = new QWidget(&viewer);
    page->setObjectName(QStringLiteral("viewerPage"));
    page->setFixedSize(du.Size(kViewerWidthDu, kViewerHeightDu));

    QWidget* boxes[std::size(kBoxes)];
    for (std::size_t i = 0; i < std::size(kBoxes); ++i) boxes[i] = MakeBox(*page, du, kBoxes[i]);
    for (const ViewerButton& b : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), page);
        button->setAutoDefault(false);
        SetControlId(button, b.id);
        button->setGeometry(du.Rect(b.rect));
    }
    // The reference box is behind its button, not over it.
    boxes[0]->lower();

    auto* events = new QListWidget(page);
    events->setSelectionMode(QAbstractItemView::SingleSelection);
    events->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    events->setSortingEnabled(false);
    events->setFrameShape(QFrame::StyledPanel);
    SetControlId(events, ids::kEventList);
    events->setAccessibleName(QStringLiteral("Event log"));
    events->setGeometry(du.Rect(kEventList));

    auto* scroll = new PageScrollArea(page, &viewer);
    scroll->setObjectName(QStringLiteral("viewerScroll"));
    scroll->setAccessibleName(QStringLiteral("Board state"));
    auto* layout = new QVBoxLayout(&viewer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // The template's size where the screen has room; never larger.
    viewer.resize(scroll->sizeHint());
    viewer.setMaximumSize(scroll->sizeHint());
    return events;
}

}  // namespace lumetra::ui
