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
#include <cstring>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "confirm_box.h"
#include "control_id.h"
#include "control_ids.h"
#include "dialog_units.h"
#include "ref_list_font.h"
#include "utf8_text.h"
#include "value_texts.h"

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

// The four characters of a name field that travel to the board.
bool SameName(const char (&a)[5], const char (&b)[5]) { return std::strncmp(a, b, 4) == 0; }

bool SameEntry(const HORIX_RS_EntryObj& a, const HORIX_RS_EntryObj& b) {
    return a.enable == b.enable && a.priority == b.priority && SameName(a.timeRef, b.timeRef) &&
           SameName(a.ppsRef, b.ppsRef);
}

// "entry 3 (time GPS, PPS GPS, priority 1)".
std::string Describe(int index, const HORIX_RS_EntryObj& e) {
    const std::string time = lumetra::FieldString(e.timeRef, 4), pps = lumetra::FieldString(e.ppsRef, 4);
    return "entry " + std::to_string(index) + " (time " + (time.empty() ? "none" : time) + ", PPS " +
           (pps.empty() ? "none" : pps) + ", priority " + std::to_string(e.priority) + ")";
}

// Where `entry` is in `table` now: at `index` when still there, else the first equal entry not
// in `taken`; -1 when the board no longer holds it.
int FindEntry(const lumetra::RefTable& table, int index, const HORIX_RS_EntryObj& entry,
              const std::vector<int>& taken) {
    const auto free = [&taken](int i) { return std::find(taken.begin(), taken.end(), i) == taken.end(); };
    if (index >= 0 && static_cast<std::size_t>(index) < table.size() &&
        SameEntry(table[static_cast<std::size_t>(index)], entry) && free(index))
        return index;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (SameEntry(table[i], entry) && free(static_cast<int>(i))) return static_cast<int>(i);
    return -1;
}

// What OK's removals came to.
struct Removals {
    std::vector<int> settled;  // indices of the marks removed, or no longer on the board
    std::vector<std::string> problems;
    lumetra::Outcome read;
    lumetra::RefTable table{};
};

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
    haveTable_ = static_cast<bool>(read);
    if (!read) {
        // Without the board's calls the list is simply empty; a board that fails says why.
        if (!read.unsupported)
            seams_.notifier->Notify("The reference table could not be read: " + lumetra::FailureText(read),
                                    lumetra::NoticeIcon::Error);
        return;
    }
    table_ = table;
    for (const std::string& line : lumetra::RefTableLines(table))
        list_->addItem(QString::fromLatin1(line.data(), qsizetype(line.size())));
    MatchMarks(table);
    ShowMarks();
    // A priority of many digits widens its line.
    FitList();
}

void ReferenceSettingsDialog::MatchMarks(const lumetra::RefTable& table) {
    std::vector<int> taken;
    std::vector<Mark> kept;
    for (const Mark& m : marks_) {
        const int at = FindEntry(table, m.index, m.entry, taken);
        if (at < 0) {
            seams_.notifier->Notify("The board no longer holds " + Describe(m.index, m.entry) +
                                        " as it was marked: it will not be removed",
                                    lumetra::NoticeIcon::Information);
            continue;
        }
        taken.push_back(at);
        kept.push_back({at, m.entry});
    }
    marks_ = std::move(kept);
}

void ReferenceSettingsDialog::ShowMarks() {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const bool marked = std::any_of(marks_.begin(), marks_.end(), [i](const Mark& m) { return m.index == i; });
        QFont font = list_->font();
        font.setStrikeOut(marked);
        item->setFont(font);
        item->setForeground(marked ? list_->palette().brush(QPalette::Disabled, QPalette::Text)
                                   : list_->palette().brush(QPalette::Active, QPalette::Text));
        const QString note = marked ? QStringLiteral("Removed from the board on OK; Cancel keeps it") : QString();
        item->setToolTip(note);
        item->setData(Qt::AccessibleDescriptionRole, note);
    }
}

std::vector<int> ReferenceSettingsDialog::MarkedForRemoval() const {
    std::vector<int> indices;
    for (const Mark& m : marks_) indices.push_back(m.index);
    std::sort(indices.begin(), indices.end());
    return indices;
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
    if (selected.isEmpty() || !haveTable_) return;
    const int index = list_->row(selected.front());
    if (index < 0 || static_cast<std::size_t>(index) >= table_.size()) return;
    if (std::any_of(marks_.begin(), marks_.end(), [index](const Mark& m) { return m.index == index; })) return;
    const HORIX_RS_EntryObj entry = table_[static_cast<std::size_t>(index)];
    std::string what = Describe(index, entry);
    what[0] = 'E';
    const bool yes = AskFirst(
        this, *seams_.runner,
        {QStringLiteral("Remove Ref."),
         QString::fromStdString(what + " leaves the board's working reference table when you press OK. Cancel "
                                       "in this window keeps it."),
         QStringLiteral("Remove"), false});
    if (!yes || busy_) return;
    // Nothing goes to the board yet: the entry is marked, and OK removes it.
    marks_.push_back({index, entry});
    list_->clearSelection();
    ShowMarks();
}

void ReferenceSettingsDialog::accept() {
    if (busy_) return;
    if (marks_.empty()) {
        QDialog::accept();
        return;
    }
    busy_ = true;
    lumetra::Clock* clock = seams_.clock;
    worker_.Post(
        this,
        [clock, marks = marks_](lumetra::ModuleConnection& c) {
            Removals r;
            lumetra::RefTable now{};
            const lumetra::Outcome before = lumetra::ReadRefTable(c, now);
            if (!before) {
                r.problems.push_back("The marked entries were not removed: " + lumetra::FailureText(before));
            } else {
                // Each entry only where the board still holds it as it was shown, the highest
                // index first so that a board that closes gaps moves none still to go.
                std::vector<std::pair<int, std::size_t>> order;  // board index, mark
                std::vector<int> taken;
                for (std::size_t m = 0; m < marks.size(); ++m) {
                    const int at = FindEntry(now, marks[m].index, marks[m].entry, taken);
                    if (at < 0) {
                        r.problems.push_back("The board no longer holds " + Describe(marks[m].index, marks[m].entry) +
                                             " as it was marked: it was not removed");
                        r.settled.push_back(marks[m].index);
                        continue;
                    }
                    taken.push_back(at);
                    order.emplace_back(at, m);
                }
                std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                for (const auto& [at, m] : order) {
                    const lumetra::Outcome removed = lumetra::RemoveRefEntry(c, at);
                    if (removed)
                        r.settled.push_back(marks[m].index);
                    else
                        r.problems.push_back("Entry " + std::to_string(at) +
                                             " was not removed: " + lumetra::FailureText(removed));
                }
                if (!order.empty()) clock->SleepFor(lumetra::kRefTableSettle);
            }
            r.read = lumetra::ReadRefTable(c, r.table);
            if (!r.read) r.table = lumetra::RefTable{};
            return r;
        },
        [this](const Removals& r) {
            busy_ = false;
            std::erase_if(marks_, [&r](const Mark& m) {
                return std::find(r.settled.begin(), r.settled.end(), m.index) != r.settled.end();
            });
            if (r.problems.empty() && r.read) {
                marks_.clear();
                QDialog::accept();
                return;
            }
            // Something stayed on the board: said, and the dialog stays open on the table as it is.
            for (const std::string& p : r.problems) seams_.notifier->Notify(p, lumetra::NoticeIcon::Error);
            ShowTable(r.read, r.table);
        });
}

void ReferenceSettingsDialog::reject() {
    // The marked entries stay on the board.
    marks_.clear();
    QDialog::reject();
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
