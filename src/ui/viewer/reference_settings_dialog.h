// SPDX-License-Identifier: MIT
// ReferenceSettingsDialog "Reference Settings": the board's working reference table, with entries
// added and removed on the board at once.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "board_references.h"
#include "connection_worker.h"
#include "ui_seams.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace lumetra::ui {

class ReferenceSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Board calls run on `worker` (the connection's thread), which must outlive the dialog;
    // without board calls nothing is read or sent.
    ReferenceSettingsDialog(const UiSeams& seams, ConnectionWorker& worker,
                            QWidget* parent = nullptr);

    // Reads the working table again into the list (empty without board calls or on failure);
    // the list fills when the read is done. Add and remove go on from their board call the same
    // way; a click while one runs is ignored. Whatever the board refuses is told in words.
    void RefreshList();
    // "Add Ref." and "Remove Ref.".
    void OnAdd();
    void OnRemove();

    QListWidget* List() const { return list_; }
    QLineEdit* TimeEdit() const { return time_; }        // "Ref. Time :"
    QLineEdit* PpsEdit() const { return pps_; }          // "Ref. PPS :"
    QLineEdit* PriorityEdit() const { return priority_; }  // "Priority :"

    void setVisible(bool visible) override;

    // The table always has this many entries.
    static constexpr int kTableEntries = 15;

private:
    // Makes the list wide enough for its widest line and high enough for the whole table.
    void FitList();
    void ShowTable(const lumetra::Outcome& read, const lumetra::RefTable& table);
    // Runs `change` on the board, waits for the board to take it and shows the table again;
    // `what` names the change in the message when the board refuses it.
    void Change(std::function<lumetra::Outcome(lumetra::ModuleConnection&)> change, std::string what);

    UiSeams seams_;
    ConnectionWorker& worker_;
    bool boardCalls_ = false;
    bool busy_ = false;
    QListWidget* list_ = nullptr;
    QLineEdit* time_ = nullptr;
    QLineEdit* pps_ = nullptr;
    QLineEdit* priority_ = nullptr;
    bool initialised_ = false;
};

}  // namespace lumetra::ui
