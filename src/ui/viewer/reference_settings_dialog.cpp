// SPDX-License-Identifier: MIT
// ReferenceSettingsDialog: the table list in a fixed-pitch font, "Add Ref." and "Remove Ref.".
#include "reference_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "control_id.h"
#include "control_ids.h"
#include "dialog_units.h"
#include "ref_list_font.h"

namespace lumetra::ui {

namespace {

// Texts of the edit fields are taken up to this length.
constexpr qsizetype kFieldMax = 249;

QLineEdit* MakeEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    return edit;
}

std::string FieldText(const QLineEdit* edit) {
    // UTF-8, so that a character the board cannot hold is refused rather than sent as "?".
    return edit->text().left(kFieldMax).toStdString();
}

}  // namespace

ReferenceSettingsDialog::ReferenceSettingsDialog(const UiSeams& seams,
                                                 ConnectionWorker& worker, QWidget* parent)
    : QDialog(parent), seams_(seams), worker_(worker), boardCalls_(worker.Can(lumetra::Capability::BoardCalls)) {
    setWindowTitle(QStringLiteral("Reference Settings"));
    AdoptOwnerFont(*this);

    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setSortingEnabled(false);
    SetControlId(list_, reference_controls::kList);
    time_ = MakeEdit(this, reference_controls::kTime);
    pps_ = MakeEdit(this, reference_controls::kPps);
    priority_ = MakeEdit(this, reference_controls::kPriority);

    auto* add = new QPushButton(QStringLiteral("Add Ref."), this);
    SetControlId(add, reference_controls::kAdd);
    add->setAutoDefault(false);
    auto* remove = new QPushButton(QStringLiteral("Remove Ref."), this);
    SetControlId(remove, reference_controls::kRemove);
    remove->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &ReferenceSettingsDialog::OnAdd);
    connect(remove, &QPushButton::clicked, this, &ReferenceSettingsDialog::OnRemove);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), dialog_controls::kOk);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), dialog_controls::kCancel);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Current Working Table :"), this));
    left->addWidget(list_);
    auto* fields = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields->addRow(QStringLiteral("Ref. Time :"), time_);
    fields->addRow(QStringLiteral("Ref. PPS :"), pps_);
    fields->addRow(QStringLiteral("Priority :"), priority_);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(add);
    right->addWidget(remove);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // At least the template's size, and as large as the list needs to show its table whole.
    setMinimumSize(DialogUnits(font()).Size(292, 148));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ReferenceSettingsDialog::FitList() {
    // Every line whole, and all fifteen entries of the table without scrolling.
    const QFontMetrics fm(list_->font());
    int width = fm.horizontalAdvance(QStringLiteral("14  | DIS | 0   | WWWW | WWWW"));
    for (int i = 0; i < list_->count(); ++i) width = std::max(width, fm.horizontalAdvance(list_->item(i)->text()));
    int row = list_->count() > 0 ? list_->sizeHintForRow(0) : -1;
    if (row <= 0) {
        // The height of a row in this list's font, from a row made for measuring.
        list_->addItem(QStringLiteral("0"));
        row = list_->sizeHintForRow(0);
        delete list_->takeItem(list_->count() - 1);
    }
    const int frame = 2 * list_->frameWidth();
    const int bar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    const int margin = 2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 4;
    list_->setMinimumSize(width + margin + frame + bar, kTableEntries * std::max(row, fm.height()) + frame);
}

void ReferenceSettingsDialog::setVisible(bool visible) {
    if (visible && !initialised_) {
        initialised_ = true;
        list_->setFont(RefListFont());
        FitList();
        // The list takes what the fixed-size window leaves; lines that do not fit scroll.
        RefreshList();
    }
    QDialog::setVisible(visible);
}

void ReferenceSettingsDialog::ShowTable(const lumetra::Outcome& read, const lumetra::RefTable& table) {
    list_->clear();
    if (!read) {
        // Without the board's calls the list is simply empty; a board that fails says why.
        if (!read.unsupported)
            seams_.notifier->Notify("The reference table could not be read: " + lumetra::FailureText(read),
                                    lumetra::NoticeIcon::Error);
        return;
    }
    for (const std::string& line : lumetra::RefTableLines(table))
        list_->addItem(QString::fromLatin1(line.data(), qsizetype(line.size())));
    // A priority of many digits widens its line.
    FitList();
}

void ReferenceSettingsDialog::RefreshList() {
    list_->clear();
    if (!boardCalls_) return;
    struct Read {
        lumetra::Outcome read;
        lumetra::RefTable table{};
    };
    worker_.Post(
        this,
        [](lumetra::ModuleConnection& c) {
            Read r;
            r.read = lumetra::ReadRefTable(c, r.table);
            return r;
        },
        [this](const Read& r) { ShowTable(r.read, r.table); });
}

void ReferenceSettingsDialog::OnAdd() {
    if (busy_) return;
    const std::string priority = FieldText(priority_);
    const std::string time = FieldText(time_);
    const std::string pps = FieldText(pps_);
    HORIX_RS_EntryObj entry{};
    if (boardCalls_) {
        // A name the board cannot hold is said, not sent as something else.
        if (auto why = lumetra::MakeRefEntry(time, pps, priority, entry)) {
            std::string text = "The reference was not added: " + *why;
            // The board keeps no entry without a time reference: it would read back as a free slot.
            if (time.empty()) text += " (the board takes no entry without a time reference)";
            seams_.notifier->Notify(text, lumetra::NoticeIcon::Error);
            return;
        }
    }
    // Without the board's calls nothing is sent; the list is read again all the same.
    Change([entry](lumetra::ModuleConnection& c) { return lumetra::AddRefEntry(c, entry); },
           "The reference was not added");
}

void ReferenceSettingsDialog::OnRemove() {
    if (busy_) return;
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    const int index = list_->row(selected.front());
    Change([index](lumetra::ModuleConnection& c) { return lumetra::RemoveRefEntry(c, index); },
           "Entry " + std::to_string(index) + " was not removed");
}

void ReferenceSettingsDialog::Change(std::function<lumetra::Outcome(lumetra::ModuleConnection&)> change,
                                     std::string what) {
    busy_ = true;
    lumetra::Clock* clock = seams_.clock;
    worker_.Post(
        this,
        [clock, change = std::move(change)](lumetra::ModuleConnection& c) {
            return lumetra::ChangeRefTable(c, *clock, change);
        },
        [this, what = std::move(what)](const lumetra::RefTableChange& r) {
            busy_ = false;
            if (!r.change && !r.change.unsupported)
                seams_.notifier->Notify(what + ": " + lumetra::FailureText(r.change), lumetra::NoticeIcon::Error);
            ShowTable(r.read, r.table);
        });
}

}  // namespace lumetra::ui
