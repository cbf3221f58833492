// SPDX-License-Identifier: MIT
// Main window controls built from tables and placed at their dialog-unit rectangles.
#include "main_window_layout.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "control_id.h"
#include "control_ids.h"
#include "eliding_label.h"
#include "value_field.h"
#include "property_grid.h"
#include "refresh_picture.h"

namespace lumetra::ui {

namespace {

using namespace main_controls;

// The rows of a box are its group's fields, in their order; these few need more.
constexpr RowExtra kRowExtras[] = {
    {kClockRunningValue, kClockRunningLabel, 0, nullptr},
    {kExternalClockValue, kExternalClockLabel, 0, nullptr},
    {kPpsRisingEdgeValue, kPpsRisingEdgeLabel, kModifyPpsRisingEdge, "Modify"},
    {kPpsEnableValue, kPpsEnableLabel, kModifyPpsEnable, "Modify"},
    {kTodEnableValue, kTodEnableLabel, 0, nullptr},
    {kTodTimescaleValue, kTodTimescaleLabel, 0, nullptr},
};

RowExtra ExtraOf(int valueId) {
    for (const RowExtra& e : kRowExtras)
        if (e.valueId == valueId) return e;
    return {valueId, 0, 0, nullptr};
}

constexpr DuRect kFoot{};  // a button at the foot of its group box: placed by the box
constexpr ButtonPlace kUnitButtons[] = {{kModifyUnit, "Modify Unit Information", kFoot}};
constexpr ButtonPlace kClockSettingsButtons[] = {{kModifyClockSettings, "Modify Clock Settings", kFoot}};
constexpr ButtonPlace kModuleInfoButtons[] = {{kModifyUserDescription, "Modify Module Information", kFoot}};
constexpr ButtonPlace kEthernetButtons[] = {{kModifyEthernet, "Modify", kFoot}, {kModifyMac, "Modify MAC", kFoot}};
constexpr ButtonPlace kPortStateButtons[] = {{kModifyPortState, "Modify Port State", kFoot}};
constexpr ButtonPlace kPortSettingsButtons[] = {{kModifyPortSettings, "Modify Port Settings", kFoot}};
constexpr ButtonPlace kTodButtons[] = {{kModifyTod, "Modify Tod Output", kFoot}};

// Offset from master and mean path delay are signed 64-bit values, shown whole.
constexpr const char* kWidestInt64 = "-9223372036854775808";

constexpr BoxPlace kBoxes[] = {
    {GroupId::Grandmaster, 0, kGrandmasterPicture, {6, 6, 150, 90}, nullptr, {}},
    {GroupId::Parent, 0, kParentPicture, {6, 102, 150, 84}, nullptr, {}},
    {GroupId::ClockQuality, 0, kClockQualityPicture, {6, 198, 150, 66}, nullptr, {}},
    {GroupId::Unit, 0, kUnitPicture, {168, 6, 150, 114}, nullptr, kUnitButtons},
    {GroupId::ClockSettings, kClockSettingsBox, kClockSettingsPicture, {168, 126, 150, 54}, nullptr,
     kClockSettingsButtons},
    {GroupId::ModuleInfo, 0, kModuleInfoPicture, {168, 186, 150, 126}, nullptr, kModuleInfoButtons},
    {GroupId::Ethernet, 0, kEthernetPicture, {330, 6, 150, 132}, nullptr, kEthernetButtons},
    {GroupId::TimeProperties, 0, kTimePropertiesPicture, {330, 144, 150, 108}, nullptr, {}},
    {GroupId::PortState, 0, kPortStatePicture, {330, 252, 150, 78}, nullptr, kPortStateButtons},
    {GroupId::PortSettings, 0, kPortSettingsPicture, {492, 6, 162, 114}, nullptr, kPortSettingsButtons},
    {GroupId::Pps, kPpsBox, kPpsPicture, {492, 132, 162, 54}, nullptr, {}},
    {GroupId::Tod, kTodBox, kTodPicture, {492, 198, 162, 54}, nullptr, kTodButtons},
    {GroupId::ClockProperties, 0, kClockPropertiesPicture, {492, 258, 162, 48}, kWidestInt64, {}},
};

constexpr ButtonPlace kCommandButtons[] = {
    {kResetCold, "Reset PTP Cold", {6, 270, 68, 11}},
    {kResetHot, "Reset PTP Hot", {6, 282, 68, 11}},
    {kResetFactory, "Reset PTP Factory", {6, 294, 68, 11}},
    {kSaveToRom, "Save Settings to ROM", {78, 270, 86, 11}},
    {kReinit, "Reinit PTP Module", {78, 282, 86, 11}},
    {kAckPortState, "Send PTP Port State Ack", {78, 294, 86, 11}},
    {kSingleRefresh, "Single Refresh", {6, 318, 68, 12}},
};
constexpr DuRect kAutoRefreshBox{78, 318, 86, 12};
constexpr DuRect kGridStrip{660, 6, 138, 324};

constexpr int kFootButtonHeightDu = 14;
constexpr int kFootButtonMinWidthDu = 50;
constexpr int kBesideButtonWidthDu = 30;

QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setAutoDefault(false);
    SetControlId(b, id);
    return b;
}

// Whole pixels that hold `text` in `fm`'s font, fractions rounded up.
int TextWidth(const QFontMetrics& fm, const char* text) {
    return int(std::ceil(QFontMetricsF(fm).horizontalAdvance(QString::fromLatin1(text)))) + 1;
}

// Places the rows of a box: pictures and labels on the left, values filling the rest.
QGroupBox* BuildBox(QWidget* page, const DialogUnits& du, QPoint shift, const BoxPlace& place) {
    auto* box = new QGroupBox(QString::fromLatin1(Group(place.group).title), page);
    if (place.boxId) SetControlId(box, place.boxId);
    const QRect frame = du.Rect(place.rect).translated(shift);
    box->setGeometry(frame);
    const QFontMetrics fm(box->font());

    const int left = du.X(kBoxInsetDu);
    const int right = frame.width() - du.X(kBoxInsetDu);
    const int gap = du.X(kColumnGapDu);
    auto* picture = new RefreshPicture(box);
    SetControlId(picture, place.pictureId);
    const int pictureRoom = picture->width() + du.X(2);

    // The label column is as wide as its widest label, and the first label shares its line
    // with the refresh picture.
    bool beside = false;
    int labelWidth = 0;
    bool first = true;
    const auto fields = Group(place.group).fields;
    for (const FieldInfo& f : fields) {
        const int w = TextWidth(fm, f.label);
        labelWidth = std::max(labelWidth, first ? w + pictureRoom : w);
        beside = beside || ExtraOf(f.controlId).besideId != 0;
        first = false;
    }
    const int valueRight = beside ? right - du.X(kBesideButtonWidthDu) - gap : right;
    // The value column keeps room for its widest text; the labels take what is left, and are
    // cut with "…" only when even that is too little.
    const int minValue = place.widestValue
                             ? TextWidth(fm, place.widestValue)
                             : du.X(24);
    labelWidth = std::min(labelWidth, valueRight - left - gap - minValue);
    const int valueLeft = left + labelWidth + gap;

    const int rowHeight = du.Y(kRowHeightDu);
    picture->move(left, du.Y(kRowTopDu) + (rowHeight - picture->height()) / 2);
    const int afterPicture = left + pictureRoom;

    int row = 0;
    for (const FieldInfo& f : fields) {
        const RowExtra extra = ExtraOf(f.controlId);
        const int y = du.Y(kRowTopDu + row * kRowPitchDu);
        auto* label = new ElidingLabel(QString::fromLatin1(f.label), box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (extra.labelId) SetControlId(label, extra.labelId);
        // The first row shares its line with the refresh picture.
        const int labelLeft = row == 0 ? std::min(afterPicture, valueLeft - gap) : left;
        label->setGeometry(labelLeft, y, valueLeft - gap - labelLeft, rowHeight);
        auto* value = new ValueField(box);
        SetControlId(value, f.controlId);
        value->setGeometry(valueLeft, y, valueRight - valueLeft, rowHeight);
        if (extra.besideId) {
            QPushButton* b = MakeButton(box, extra.besideId, extra.besideText);
            b->setGeometry(right - du.X(kBesideButtonWidthDu), y, du.X(kBesideButtonWidthDu), rowHeight);
        }
        ++row;
    }

    // The box's buttons in a row at its foot, the last one at the right edge.
    int x = right;
    const int buttonHeight = du.Y(kFootButtonHeightDu);
    const int y = frame.height() - du.Y(4) - buttonHeight;
    for (auto it = place.buttons.rbegin(); it != place.buttons.rend(); ++it) {
        QPushButton* b = MakeButton(box, it->id, it->text);
        const int w = std::min(std::max(du.X(kFootButtonMinWidthDu),
                                        fm.horizontalAdvance(b->text()) + du.X(10)),
                               x - left);
        x -= w;
        b->setGeometry(x, y, w, buttonHeight);
        x -= du.X(4);
    }
    return box;
}

}  // namespace

std::span<const BoxPlace> MainWindowBoxes() { return kBoxes; }
std::span<const ButtonPlace> MainWindowCommandButtons() { return kCommandButtons; }

MainWindowPlaces PlaceMainWindow(std::span<const int> rows) {
    constexpr int kBelowRowsDu = 3;  // under the last row: the frame, or the gap to the buttons
    constexpr int kBelowButtonsDu = 4;
    const auto bottom = [](const DuRect& r) { return r.y + r.h; };
    const auto sameColumn = [](const DuRect& a, const DuRect& b) { return a.x < b.x + b.w && b.x < a.x + a.w; };

    // How much taller each box must be than its template.
    std::vector<int> growth;
    for (std::size_t i = 0; i < std::size(kBoxes); ++i) {
        const BoxPlace& b = kBoxes[i];
        const int n = i < rows.size() ? rows[i] : int(Group(b.group).fields.size());
        int needed = kRowTopDu + (n - 1) * kRowPitchDu + kRowHeightDu + kBelowRowsDu;
        if (!b.buttons.empty()) needed += kFootButtonHeightDu + kBelowButtonsDu;
        growth.push_back(std::max(0, needed - b.rect.h));
    }
    // A control moves down by the growth of every box above it in its column.
    const auto moved = [&](DuRect r) {
        const DuRect at = r;
        for (std::size_t i = 0; i < std::size(kBoxes); ++i)
            if (bottom(kBoxes[i].rect) <= at.y && sameColumn(kBoxes[i].rect, at)) r.y += growth[i];
        return r;
    };

    MainWindowPlaces p;
    int lowest = 0, templateLowest = 0;
    const auto place = [&](const DuRect& r) {
        const DuRect out = moved(r);
        templateLowest = std::max(templateLowest, bottom(r));
        lowest = std::max(lowest, bottom(out));
        return out;
    };
    for (std::size_t i = 0; i < std::size(kBoxes); ++i) {
        DuRect r = place(kBoxes[i].rect);
        r.h += growth[i];
        lowest = std::max(lowest, bottom(r));
        p.boxes.push_back(r);
    }
    for (const ButtonPlace& b : kCommandButtons) p.commands.push_back(place(b.rect));
    p.autoRefresh = place(kAutoRefreshBox);
    const int taller = std::max(0, lowest - templateLowest);
    p.grid = kGridStrip;
    p.grid.h += taller;
    p.heightDu = kMainWindowHeightDu + taller;
    return p;
}


PropertyGrid* BuildMainWindowControls(QDialog& dialog) {
    const MainWindowPlaces places = PlaceMainWindow();
    // Room for the window with its menu bar, a status line and its frame: the font gets smaller
    // where the screen is too small for the layout at the font's own size, down to a size that
    // is still readable; what does not fit then scrolls.
    if (const QScreen* screen = dialog.screen()) {
        const QFontMetrics fm(dialog.font());
        const QMargins frame = FrameMarginsOf(dialog);
        const QSize extra(frame.left() + frame.right() + 2 * fm.averageCharWidth(),
                          frame.top() + frame.bottom() + 3 * fm.height() + 24);
        dialog.setFont(FitDialogFont(dialog.font(), {kMainWindowWidthDu, places.heightDu},
                                     extra, screen->availableGeometry().size()));
    }
    const DialogUnits du(dialog.font());

    // The controls sit on a page inside the dialog's side margins, which are the groups' own
    // margin, so that lines added below the page line up with the groups.
    const int margin = du.X(6);
    const QPoint shift(-margin, 0);
    auto* page = new QWidget(&dialog);  // the dialog's font from the start
    page->setObjectName(QStringLiteral("mainPage"));
    // The page ends with the grid strip, 4 units from the window's right edge.
    const int pageRight = du.X(kGridStrip.x + kGridStrip.w);
    page->setFixedSize(pageRight - margin, du.Y(places.heightDu));

    for (std::size_t i = 0; i < std::size(kBoxes); ++i) {
        BoxPlace place = kBoxes[i];
        place.rect = places.boxes[i];
        BuildBox(page, du, shift, place);
    }
    for (std::size_t i = 0; i < std::size(kCommandButtons); ++i)
        MakeButton(page, kCommandButtons[i].id, kCommandButtons[i].text)
            ->setGeometry(du.Rect(places.commands[i]).translated(shift));
    auto* autoRefresh = new QCheckBox(QStringLiteral("Automatic Refresh(30 s)"), page);
    SetControlId(autoRefresh, kAutoRefresh);
    autoRefresh->setGeometry(du.Rect(places.autoRefresh).translated(shift));
    // Created hidden and never shown; only its handler is there.
    autoRefresh->setVisible(false);

    auto* grid = new PropertyGrid(page);
    SetControlId(grid, kGrid);
    grid->setFrameShape(QFrame::StyledPanel);
    grid->setGeometry(du.Rect(places.grid).translated(shift));

    // The whole page where the screen has room for it; where not, it scrolls, the grid at its
    // right edge included.
    auto* scroll = new PageScrollArea(page, &dialog);
    scroll->setObjectName(QStringLiteral("mainScroll"));
    auto* top = new QVBoxLayout(&dialog);
    top->setContentsMargins(margin, 0, du.X(kMainWindowWidthDu) - pageRight, 0);
    top->setSpacing(0);
    top->addWidget(scroll);
    return grid;
}

}  // namespace lumetra::ui
