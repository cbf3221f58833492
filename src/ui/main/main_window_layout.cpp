// Main window controls built from tables; Qt layouts keep the original arrangement.
#include "main_window_layout.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "control_id.h"
#include "mod_static.h"
#include "prop_grid_ctrl.h"
#include "refresh_picture.h"

namespace lumetra::ui {

namespace {

constexpr FieldPlace kGrandmaster[] = {
    {1015, 0, 0, nullptr}, {1016, 0, 0, nullptr}, {1017, 0, 0, nullptr},
    {1018, 0, 0, nullptr}, {1019, 0, 0, nullptr}, {1020, 0, 0, nullptr}};
constexpr FieldPlace kParent[] = {{1021, 0, 0, nullptr},
                                  {1022, 0, 0, nullptr},
                                  {1023, 0, 0, nullptr},
                                  {1024, 0, 0, nullptr},
                                  {1025, 0, 0, nullptr}};
constexpr FieldPlace kClockQuality[] = {
    {1033, 0, 0, nullptr}, {1034, 0, 0, nullptr}, {1035, 0, 0, nullptr}};
constexpr FieldPlace kUnit[] = {{1026, 0, 0, nullptr}, {1027, 0, 0, nullptr},
                                {1028, 0, 0, nullptr}, {1029, 0, 0, nullptr},
                                {1030, 0, 0, nullptr}, {1031, 0, 0, nullptr},
                                {1032, 0, 0, nullptr}};
constexpr FieldPlace kClockSettings[] = {{1043, 1105, 0, nullptr}, {1044, 1106, 0, nullptr}};
constexpr FieldPlace kModuleInfo[] = {{1041, 0, 0, nullptr}, {1070, 0, 0, nullptr},
                                      {1071, 0, 0, nullptr}, {1042, 0, 0, nullptr},
                                      {1069, 0, 0, nullptr}, {1074, 0, 0, nullptr},
                                      {1075, 0, 0, nullptr}, {1076, 0, 0, nullptr}};
constexpr FieldPlace kEthernet[] = {{1036, 0, 0, nullptr}, {1037, 0, 0, nullptr},
                                    {1038, 0, 0, nullptr}, {1039, 0, 0, nullptr},
                                    {1040, 0, 0, nullptr}, {1082, 0, 0, nullptr},
                                    {1084, 0, 0, nullptr}, {1085, 0, 0, nullptr}};
constexpr FieldPlace kTimeProperties[] = {{1055, 0, 0, nullptr}, {1056, 0, 0, nullptr},
                                          {1057, 0, 0, nullptr}, {1058, 0, 0, nullptr},
                                          {1059, 0, 0, nullptr}, {1060, 0, 0, nullptr},
                                          {1061, 0, 0, nullptr}, {1062, 0, 0, nullptr}};
constexpr FieldPlace kPortState[] = {
    {1063, 0, 0, nullptr}, {1064, 0, 0, nullptr}, {1065, 0, 0, nullptr}, {1067, 0, 0, nullptr}};
constexpr FieldPlace kPortSettings[] = {{1045, 0, 0, nullptr}, {1046, 0, 0, nullptr},
                                        {1047, 0, 0, nullptr}, {1048, 0, 0, nullptr},
                                        {1049, 0, 0, nullptr}, {1050, 0, 0, nullptr},
                                        {1051, 0, 0, nullptr}};
constexpr FieldPlace kPps[] = {{1052, 1107, 1008, "Modify"}, {1053, 1108, 1009, "Modify"}};
constexpr FieldPlace kTod[] = {{1054, 1109, 0, nullptr}, {1068, 1110, 0, nullptr}};
constexpr FieldPlace kClockProperties[] = {
    {1077, 0, 0, nullptr}, {1079, 0, 0, nullptr}, {1080, 0, 0, nullptr}};

constexpr ButtonPlace kUnitButtons[] = {{1010, "Modify Unit Information"}};
constexpr ButtonPlace kClockSettingsButtons[] = {{1007, "Modify Clock Settings"}};
constexpr ButtonPlace kModuleInfoButtons[] = {{1078, "Modify Module Information"}};
constexpr ButtonPlace kEthernetButtons[] = {{1004, "Modify"}, {1081, "Modify MAC"}};
constexpr ButtonPlace kPortStateButtons[] = {{1072, "Modify Port State"}};
constexpr ButtonPlace kPortSettingsButtons[] = {{1005, "Modify Port Settings"}};
constexpr ButtonPlace kTodButtons[] = {{1066, "Modify Tod Output"}};

constexpr BoxPlace kBoxes[] = {
    {0, GroupId::Grandmaster, 0, 1086, 19, kGrandmaster, {}},
    {0, GroupId::Parent, 0, 1087, 19, kParent, {}},
    {0, GroupId::ClockQuality, 0, 1088, 19, kClockQuality, {}},
    {1, GroupId::Unit, 0, 1090, 19, kUnit, kUnitButtons},
    {1, GroupId::ClockSettings, 1111, 1091, 19, kClockSettings, kClockSettingsButtons},
    {1, GroupId::ModuleInfo, 0, 1097, 19, kModuleInfo, kModuleInfoButtons},
    {2, GroupId::Ethernet, 0, 1093, 15, kEthernet, kEthernetButtons},
    {2, GroupId::TimeProperties, 0, 1089, 15, kTimeProperties, {}},
    {2, GroupId::PortState, 0, 1094, 15, kPortState, kPortStateButtons},
    {3, GroupId::PortSettings, 0, 1092, 12, kPortSettings, kPortSettingsButtons},
    {3, GroupId::Pps, 1112, 1095, 12, kPps, {}},
    {3, GroupId::Tod, 1113, 1096, 12, kTod, kTodButtons},
    {3, GroupId::ClockProperties, 0, 1098, 12, kClockProperties, {}},
};

// Rows of two below the first column; the last row holds the (hidden) check box instead.
constexpr ButtonPlace kCommandButtons[] = {
    {1003, "Reset PTP Cold"},    {1006, "Save Settings to ROM"},
    {1011, "Reset PTP Hot"},     {1073, "Reinit PTP Module"},
    {1012, "Reset PTP Factory"}, {1083, "Send PTP Port State Ack"},
    {1013, "Single Refresh"},
};
constexpr int kColumns = 4;

QPushButton* MakeButton(QWidget* parent, const ButtonPlace& place) {
    auto* b = new QPushButton(QString::fromLatin1(place.text), parent);
    b->setAutoDefault(false);
    SetControlId(b, place.id);
    return b;
}

QGroupBox* BuildBox(QDialog& dialog, const BoxPlace& place) {
    auto* box = new QGroupBox(QString::fromLatin1(Group(place.group).title), &dialog);
    if (place.boxId) SetControlId(box, place.boxId);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    auto* picture = new CRefreshPicture(box);
    SetControlId(picture, place.pictureId);
    grid->addWidget(picture, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    const int valueWidth =
        dialog.fontMetrics().horizontalAdvance(QString(place.valueChars, QLatin1Char('0')));
    int row = 0;
    for (const FieldPlace& f : place.fields) {
        auto* label = new QLabel(QString::fromLatin1(LabelOf(f.valueId)), box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (f.labelId) SetControlId(label, f.labelId);
        auto* value = new CModStatic(box);
        SetControlId(value, f.valueId);
        // A fixed value column keeps the window still while texts change length; longer
        // texts are cut on screen and shown whole in the tooltip.
        value->setFixedWidth(valueWidth);
        grid->addWidget(label, row, 1);
        grid->addWidget(value, row, 2);
        if (f.besideId) grid->addWidget(MakeButton(box, {f.besideId, f.besideText}), row, 3);
        ++row;
    }
    if (!place.buttons.empty()) {
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        for (const ButtonPlace& b : place.buttons) buttons->addWidget(MakeButton(box, b));
        grid->addLayout(buttons, row, 0, 1, 4);
    }
    grid->setColumnStretch(1, 1);
    return box;
}

QGridLayout* BuildCommandButtons(QDialog& dialog) {
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    int i = 0;
    for (const ButtonPlace& b : kCommandButtons) {
        grid->addWidget(MakeButton(&dialog, b), i / 2, i % 2);
        ++i;
    }
    auto* autoRefresh = new QCheckBox(QStringLiteral("Automatic Refresh(30 s)"), &dialog);
    SetControlId(autoRefresh, 1014);
    // Created hidden and never shown; only its handler is there.
    autoRefresh->setVisible(false);
    grid->addWidget(autoRefresh, i / 2, i % 2);
    return grid;
}

}  // namespace

std::span<const BoxPlace> MainWindowBoxes() { return kBoxes; }
std::span<const ButtonPlace> MainWindowCommandButtons() { return kCommandButtons; }

const char* LabelOf(int valueId) {
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields)
            if (f.controlId == valueId) return f.label;
    return "";
}

CPropGridCtrl* BuildMainWindowControls(QDialog& dialog) {
    QVBoxLayout* columns[kColumns];
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (auto& c : columns) {
        c = new QVBoxLayout;
        c->setSpacing(6);
        row->addLayout(c, 0);
    }
    for (const BoxPlace& place : kBoxes) columns[place.column]->addWidget(BuildBox(dialog, place));
    columns[0]->addStretch();
    columns[0]->addLayout(BuildCommandButtons(dialog));
    for (int c = 1; c < kColumns; ++c) columns[c]->addStretch();

    auto* grid = new CPropGridCtrl(&dialog);
    SetControlId(grid, 1114);
    grid->setFrameShape(QFrame::StyledPanel);
    grid->setFixedWidth(grid->fontMetrics().horizontalAdvance(QString(38, QLatin1Char('0'))));
    row->addWidget(grid, 1);

    auto* top = new QVBoxLayout(&dialog);
    top->addLayout(row);
    top->setSizeConstraint(QLayout::SetFixedSize);
    return grid;
}

}  // namespace lumetra::ui
