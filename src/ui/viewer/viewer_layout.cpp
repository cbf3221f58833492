// Board viewer controls built from tables; Qt layouts keep the original arrangement.
#include "viewer_layout.h"

#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "control_id.h"

namespace lumetra::ui {

namespace {

constexpr ViewerField kReference[] = {{1082, "Time :"}, {1083, "PPS :"}};
constexpr ViewerField kState[] = {
    {1086, "Synchronized :"}, {1087, "Holdover :"}, {1088, "FreeRun :"}, {1092, "PTP :"}};
constexpr ViewerField kTime[] = {{1075, "Year :"},        {1076, "Day of Year :"},
                                 {1077, "Time :"},        {1078, "Millisecond :"},
                                 {1079, "Microsecond :"}, {1080, "TimeScale :"}};
constexpr ViewerField kVersions[] = {{1073, "Firmware Version :"}, {1074, "FPGA Version :"}};

constexpr ViewerField kAllFields[] = {kReference[0], kReference[1], kState[0], kState[1],
                                      kState[2],     kState[3],     kTime[0],  kTime[1],
                                      kTime[2],      kTime[3],      kTime[4],  kTime[5],
                                      kVersions[0],  kVersions[1]};

struct ViewerButton {
    int id;
    const char* text;
};

struct ViewerBox {
    const char* caption;  // null: fields without a group box
    std::span<const ViewerField> fields;
    ViewerButton button;  // id 0: none
    int valueChars;       // room kept for the values, so the window never resizes itself
};

// Left column, then right column.
constexpr ViewerBox kLeft[] = {
    {"Reference", kReference, {1090, "Ref Settings"}, 6},
    {"Horix State", kState, {0, nullptr}, 15},
};
constexpr ViewerBox kRight[] = {
    {"Horix Time", kTime, {0, nullptr}, 8},
    {nullptr, kVersions, {1084, "Update Horix"}, 6},
};
constexpr ViewerButton kBottomButtons[] = {{1085, "Reset Horix"}, {1089, "Save Log"}};

QPushButton* MakeButton(QWidget* parent, const ViewerButton& b) {
    auto* button = new QPushButton(QString::fromLatin1(b.text), parent);
    button->setAutoDefault(false);
    SetControlId(button, b.id);
    return button;
}

QWidget* MakeBox(QWidget* parent, const ViewerBox& box) {
    QWidget* frame = box.caption ? new QGroupBox(QString::fromLatin1(box.caption), parent)
                                 : new QWidget(parent);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(3);
    for (const ViewerField& f : box.fields) {
        auto* value = new QLabel(QStringLiteral("-"), frame);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setMinimumWidth(value->fontMetrics().averageCharWidth() * box.valueChars);
        SetControlId(value, f.id);
        form->addRow(new QLabel(QString::fromLatin1(f.label), frame), value);
    }
    auto* v = new QVBoxLayout(frame);
    if (!box.caption) v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(form);
    if (box.button.id != 0) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(MakeButton(frame, box.button));
        v->addLayout(row);
    }
    return frame;
}

}  // namespace

std::span<const ViewerField> ViewerFields() { return kAllFields; }

QListWidget* BuildViewerControls(QDialog& viewer) {
    auto* columns = new QHBoxLayout;
    for (auto column : {std::span<const ViewerBox>(kLeft), std::span<const ViewerBox>(kRight)}) {
        auto* v = new QVBoxLayout;
        for (const ViewerBox& box : column) v->addWidget(MakeBox(&viewer, box));
        v->addStretch();
        columns->addLayout(v);
    }

    auto* events = new QListWidget(&viewer);
    events->setSelectionMode(QAbstractItemView::SingleSelection);
    events->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    events->setSortingEnabled(false);
    events->setFrameShape(QFrame::StyledPanel);
    // Room for a full line "2010/123 09:05:07 : Holdover state changed -> State Yes".
    events->setMinimumSize(events->fontMetrics().averageCharWidth() * 52,
                           events->fontMetrics().height() * 7);
    SetControlId(events, 1091);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const ViewerButton& b : kBottomButtons) buttons->addWidget(MakeButton(&viewer, b));

    auto* layout = new QVBoxLayout(&viewer);
    layout->addLayout(columns);
    layout->addWidget(events);
    layout->addLayout(buttons);
    // A fixed-size window, as its template.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return events;
}

}  // namespace lumetra::ui
