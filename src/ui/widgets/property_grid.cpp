// SPDX-License-Identifier: MIT
// PropertyGrid: built once from the row table; rows found by the value field they mirror.
#include "property_grid.h"

#include "value_field.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>
#include <algorithm>

namespace lumetra::ui {

namespace {

// Draws the grid lines and lets only the value column be edited.
class GridDelegate final : public QStyledItemDelegate {
public:
    GridDelegate(const PropGridLook& look, QObject* parent)
        : QStyledItemDelegate(parent), look_(look) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // A null editor keeps the view from opening one, so the names stay fixed even on "Refresh"
        // rows, whose editable flag covers both columns.
        if (index.column() != 1) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cell comes first so that its background and selection do not cover the lines.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(look_.lines);
        const QRect r = option.rect;
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        // Only the name cells draw a right edge, which makes the divider between the two columns.
        if (index.column() == 0) painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }

private:
    // Held by reference to the grid's own look_, so each paint reads the current line colour; it
    // must outlive the painting.
    const PropGridLook& look_;
};

}  // namespace

PropertyGrid::PropertyGrid(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    // The view does not take ownership of a delegate; the parent passed here does.
    setItemDelegate(new GridDelegate(look_, this));
    setRootIsDecorated(true);
    setIndentation(12);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Both columns can be made wider or narrower by dragging the line between their titles;
    // what is then wider than the grid scrolls.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A stretched last section would override the widths that FillValueColumn sets.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setMinimumSectionSize(kMinColumnWidth);
    // Set before the connection below exists, so this first width is not remembered as a drag.
    setColumnWidth(0, kNameColumnWidth);
    // The values fill what the names leave; a user who widens the values past the grid scrolls.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section) {
        // FillValueColumn resizes column 1 and so comes back here; returning early ends that loop
        // and leaves a width the user gives the values alone.
        if (section != 0) return;
        FillValueColumn();
        if (!fitting_) RememberSplit();
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { emit rowDoubleClicked(); });
}

void PropertyGrid::ApplyLook() {
    setHeaderLabels({QStringLiteral("PTP Property"), QStringLiteral("PTP Value")});
    header()->setVisible(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, look_.background);
    p.setColor(QPalette::AlternateBase, look_.background);
    p.setColor(QPalette::Text, look_.text);
    setPalette(p);
}

void PropertyGrid::Build(bool refreshRows, std::span<const PropertyRow> table) {
    using namespace lumetra::ui;
    clear();
    // clear() has deleted the items, so the pointers recorded for them must go too.
    rows_.clear();
    ApplyLook();

    QTreeWidgetItem* group = nullptr;
    QTreeWidgetItem* item = nullptr;
    for (const PropertyRow& row : table) {
        if (row.text[0] == '\0') break;
        // A hidden group leaves `group` at the one before it, so its items must be hidden as well
        // or they would land there; BuildRows gives the items their section's `shown`.
        if (row.shown == 0) continue;
        switch (row.kind) {
        case kRowGroup:
            group = AddGroup(row.text, row.controlId, refreshRows);
            // Keeps an option row that follows a group directly from being added to the previous
            // group's last item.
            item = nullptr;
            break;
        case kRowItem:
            // An item before any group has nowhere to go; the table never has one.
            if (group) item = AddItem(group, row.text, row.controlId);
            break;
        case kRowOption:
            if (item) {
                // The list is read, extended and stored back for each option row, so it keeps the
                // table's order.
                QStringList options = item->data(1, kOptionsRole).toStringList();
                options << QString::fromLatin1(row.text);
                item->setData(1, kOptionsRole, options);
            }
            break;
        default:
            break;
        }
    }
    expandAll();
    // Comes after expandAll because the width hint for the names counts only rows that are laid
    // out, not those in collapsed groups.
    FitNameColumn();
    viewport()->update();
}

void PropertyGrid::FillValueColumn() {
    // With a viewport of 300 and names of 100 the values get 200; with a viewport of 110 they get
    // the minimum of 24 and the grid scrolls.
    setColumnWidth(1, std::max(kMinColumnWidth, viewport()->width() - columnWidth(0)));
}

void PropertyGrid::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    FitNameColumn();
}

int PropertyGrid::SharedWidth() const {
    // The viewport is laid out only once the grid shows; its frame and scroll bar are known.
    const int bar = std::max(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this),
                             verticalScrollBar()->sizeHint().width());
    // The bar's width is taken off whether or not it is showing, so the split does not jump when
    // it appears.
    return contentsRect().width() - bar;
}

double PropertyGrid::RememberedNameShare() {
    bool ok = false;
    const double share = QSettings(QStringLiteral("Lumetra"), QStringLiteral("lumetra"))
                             .value(QLatin1String(kSplitKey))
                             .toDouble(&ok);
    // A missing or non-numeric entry clears `ok`; that and a share outside 0 to 1 both give -1,
    // which makes FitNameColumn compute the split.
    return ok && share > 0 && share < 1 ? share : -1;
}

void PropertyGrid::RememberSplit() {
    const int width = SharedWidth();
    if (width <= 0) return;
    // Kept as a share so that it scales: 120 of 300 is 0.4, which gives names of 200 once the
    // width is 500.
    nameShare_ = double(columnWidth(0)) / width;
    dragged_ = true;
}

PropertyGrid::~PropertyGrid() {
    // Written once, not at every step of a drag.
    if (dragged_)
        QSettings(QStringLiteral("Lumetra"), QStringLiteral("lumetra")).setValue(QLatin1String(kSplitKey), nameShare_);
}

void PropertyGrid::FitNameColumn() {
    const int width = SharedWidth();
    int names = 0;
    if (nameShare_ > 0 && nameShare_ < 1) {
        names = int(nameShare_ * width + 0.5);
    } else {
        // An identity, the widest value of a fixed form, and the cell's margins.
        const int values = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00:00:00:00:00:00")) +
                           2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 4;
        // If the values need 180 of 400, names may take up to 220: a hint of 150 gives 150, a hint
        // of 300 gives 220. At a width of 250 only 70 would be left, so kNameColumnWidth raises it
        // to 100.
        names = std::max(kNameColumnWidth, std::min(sizeHintForColumn(0), width - values));
    }
    // Neither column ever vanishes.
    names = std::clamp(names, kMinColumnWidth, std::max(kMinColumnWidth, width - kMinColumnWidth));
    // sectionResized arrives during setColumnWidth, so the flag must be set before it and cleared
    // only after both columns are sized.
    fitting_ = true;
    setColumnWidth(0, names);
    // Called here as well as from the signal, because an unchanged name width sends no signal
    // although the viewport may have changed.
    FillValueColumn();
    fitting_ = false;
}

QTreeWidgetItem* PropertyGrid::AddGroup(const char* name, int data, bool refreshRow) {
    auto* group = new QTreeWidgetItem(this);
    group->setText(0, QString::fromLatin1(name));
    group->setData(0, kUserDataRole, data);
    group->setData(0, kKindRole, static_cast<int>(kRowGroup));
    group->setForeground(0, look_.groupText);
    QFont bold = font();
    bold.setBold(true);
    group->setFont(0, bold);
    group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Spanning works only on an item already in a tree, which the constructor call above has seen
    // to.
    group->setFirstColumnSpanned(true);
    Record(group);
    if (refreshRow) {
        auto* refresh = new QTreeWidgetItem(group);
        refresh->setText(0, QStringLiteral("Refresh"));
        refresh->setText(1, QStringLiteral("DoubleClick To Refresh"));
        refresh->setData(0, kDescriptionRole, QStringLiteral(" "));
        // All "Refresh" rows share this value, so FindItemByData finds just the first, and no
        // mirrored field may use it as its control id.
        refresh->setData(0, kUserDataRole, kRefreshRowData);
        refresh->setData(0, kKindRole, static_cast<int>(kRowItem));
        refresh->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        Record(refresh);
    }
    return group;
}

QTreeWidgetItem* PropertyGrid::AddItem(QTreeWidgetItem* group, const char* name, int data) {
    auto* item = new QTreeWidgetItem(group);
    item->setText(0, QString::fromLatin1(name));
    item->setText(1, QStringLiteral(" "));
    item->setData(0, kDescriptionRole, QStringLiteral(" "));
    item->setData(0, kUserDataRole, data);
    item->setData(0, kKindRole, static_cast<int>(kRowItem));
    item->setToolTip(0, item->text(0));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    Record(item);
    return item;
}

void PropertyGrid::Record(QTreeWidgetItem* row) {
    // Rows past the capacity are still in the tree and found by FindItemByData; they are only
    // absent from CreatedRows.
    if (rows_.size() < kRowListCapacity) rows_.push_back(row);
}

QTreeWidgetItem* PropertyGrid::FindItemByData(int data) const {
    // Walks each group before its children, so the first of several equal values wins. The
    // iterator wants a non-const tree, but nothing is changed here.
    for (QTreeWidgetItemIterator it(const_cast<PropertyGrid*>(this)); *it; ++it) {
        if ((*it)->data(0, kUserDataRole).toInt() == data) return *it;
    }
    return nullptr;
}

void PropertyGrid::SetValueFor(int controlId, const QString& text) {
    if (QTreeWidgetItem* row = FindItemByData(controlId)) {
        row->setText(1, text);
        row->setToolTip(1, text);
        // An invalid value removes the row's own colour, which returns the text to the palette's
        // and also ends the stale state that IsStale reads.
        row->setData(1, Qt::ForegroundRole, QVariant());
    }
}

void PropertyGrid::SetStaleFor(int controlId, bool stale, const QString& note) {
    QTreeWidgetItem* row = FindItemByData(controlId);
    if (!row) return;
    const QString text = row->text(1);
    // Rebuilt from the cell's text, not from the old tooltip, so repeated calls do not pile up
    // notes.
    row->setToolTip(1, stale && !note.isEmpty() ? text + QLatin1Char('\n') + note : text);
    row->setData(1, Qt::ForegroundRole, stale ? QVariant(QBrush(ValueField::kStaleColour)) : QVariant());
}

bool PropertyGrid::IsStale(int controlId) const {
    const QTreeWidgetItem* row = FindItemByData(controlId);
    // The foreground brush itself is the stale mark, so giving a value cell a colour for another
    // reason would make it count as stale.
    return row && row->data(1, Qt::ForegroundRole).isValid();
}

void PropertyGrid::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Group captions get a gradient across the whole row, branch area included.
    if (index.data(kKindRole).toInt() == kRowGroup && !index.parent().isValid()) {
        QLinearGradient g(option.rect.topLeft(), option.rect.bottomLeft());
        g.setColorAt(0, look_.groupBackground.lighter(112));
        g.setColorAt(1, look_.groupBackground);
        painter->fillRect(option.rect, g);
    }
    // Drawn after the gradient, which would otherwise cover the caption.
    QTreeWidget::drawRow(painter, option, index);
}

}  // namespace lumetra::ui
