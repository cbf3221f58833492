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
    // Keeps a split the user chose for the next start.
    ~PropertyGrid() override;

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
    // Splits the grid between names and values. The values come first: they get the room of
    // the widest fixed-form value (an identity) where the grid has it, and the names what is
    // left up to their widest, never less than kNameColumnWidth. Once the user
    // has dragged the split, the grid keeps the user's share of its width instead, remembered
    // (QSettings, kSplitKey, written when the grid goes) for the next start. Build and every
    // resize do it.
    void FitNameColumn();
    // The names' share of the grid's width that the user chose last, or -1 for none.
    static constexpr const char* kSplitKey = "propertyGrid/nameShare";
    static double RememberedNameShare();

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
    // The width the columns share: the viewport's, or what it will be once shown.
    int SharedWidth() const;
    // The user dragged the split: remember its share.
    void RememberSplit();

    PropGridLook look_;
    std::vector<QTreeWidgetItem*> rows_;
    // Set while the grid sizes its columns itself, so that only the user's drags are kept.
    bool fitting_ = false;
    // The names' share of the width: remembered from the last start, or the user's drag since
    // (then `dragged_`); -1 for none.
    double nameShare_ = RememberedNameShare();
    bool dragged_ = false;
};

}  // namespace lumetra::ui
