// SPDX-License-Identifier: MIT
// PropertyGrid: the two-column property grid that mirrors the main window's value fields.
#pragma once

#include <QColor>
#include <QTreeWidget>
#include <span>
#include <vector>

#include "property_row_table.h"

namespace lumetra::ui {

// Colours and look of the grid, set when it is built.
struct PropGridLook {
    QColor background{228, 243, 254};
    QColor text{0, 0, 0};
    QColor groupBackground{200, 236, 209};
    QColor groupText{33, 102, 49};
    QColor descriptionBackground{255, 229, 216};  // kept for a description area (off)
    QColor descriptionText{128, 0, 0};
    QColor lines{159, 159, 255};
};

class PropertyGrid : public QTreeWidget {
    Q_OBJECT
public:
    // Item data roles beyond the display texts.
    static constexpr int kUserDataRole = Qt::UserRole;         // the row's user data word
    static constexpr int kKindRole = Qt::UserRole + 1;         // PropertyRowKind
    static constexpr int kOptionsRole = Qt::UserRole + 2;      // allowed values (QStringList)
    static constexpr int kDescriptionRole = Qt::UserRole + 3;  // description text
    // The name column's width before the rows are built, and the least width of a column.
    static constexpr int kNameColumnWidth = 100;
    static constexpr int kMinColumnWidth = 24;
    // Rows recorded while building; the list is only needed during the build.
    static constexpr std::size_t kRowListCapacity = 1000;

    explicit PropertyGrid(QWidget* parent = nullptr);

    // Removes every row, applies the look and builds the rows of `table` (up to its first row
    // with an empty text, skipping rows not shown). With `refreshRows` each group gets an
    // editable "Refresh" row first.
    void Build(bool refreshRows, std::span<const PropertyRow> table =
                                PropertyRowTable());

    // The first row, groups and the rows below them alike, whose user data is `data`; or null.
    QTreeWidgetItem* FindItemByData(int data) const;
    // Sets the value text of the row mirroring `controlId`; does nothing when there is none.
    void SetValueFor(int controlId, const QString& text);
    // Draws the value of `controlId` as stale (grey, `note` added to its tooltip) until the next
    // SetValueFor; false draws it as before.
    void SetStaleFor(int controlId, bool stale, const QString& note = QString());
    bool IsStale(int controlId) const;
    // Renames `row` and redraws it.
    void SetRowName(QTreeWidgetItem* row, const QString& name);
    // Makes the name column as wide as its widest name where the grid leaves the values some
    // room, never narrower than kNameColumnWidth. Build does it; the user may resize it after.
    void FitNameColumn();

    // Every row created by the last Build, "Refresh" rows included, in creation order.
    const std::vector<QTreeWidgetItem*>& CreatedRows() const { return rows_; }
    const PropGridLook& Look() const { return look_; }

signals:
    // A row was double-clicked (a click alone tells the parent nothing).
    void rowDoubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    // The value column as wide as the names leave of the grid.
    void FillValueColumn();
    QTreeWidgetItem* AddGroup(const char* name, int data, bool refreshRow);
    QTreeWidgetItem* AddItem(QTreeWidgetItem* group, const char* name, int data);
    void Record(QTreeWidgetItem* row);
    void ApplyLook();

    PropGridLook look_;
    std::vector<QTreeWidgetItem*> rows_;
};

}  // namespace lumetra::ui
