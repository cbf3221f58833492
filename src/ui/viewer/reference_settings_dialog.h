// SPDX-License-Identifier: MIT
// ReferenceSettingsDialog "Reference Settings": the board's working reference table. Entries are
// added on the board at once; a removal is asked first, marked in the list and made on OK, so
// that Cancel leaves the board's table as it was.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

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
    // "Add Ref." sends the entry at once. "Remove Ref." asks, then marks the selected entry:
    // it leaves the board on OK, and Cancel keeps it.
    void OnAdd();
    void OnRemove();
    // The entries marked for removal, by index, lowest first.
    std::vector<int> MarkedForRemoval() const;

    // OK removes the marked entries from the board (each one only if the board still holds it
    // as it was shown), reads the table back and closes; a removal the board refuses is told
    // and the dialog stays open with the entries still on the board marked. Cancel removes
    // nothing.
    void accept() override;
    void reject() override;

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
    // Finds each marked entry in `table` again (where it was, else the same entry elsewhere);
    // a marked entry the board no longer holds is told and unmarked.
    void MatchMarks(const lumetra::RefTable& table);
    void ShowMarks();
    // Runs `change` on the board, waits for the board to take it and shows the table again;
    // `what` names the change in the message when the board refuses it.
    void Change(std::function<lumetra::Outcome(lumetra::ModuleConnection&)> change, std::string what);

    UiSeams seams_;
    ConnectionWorker& worker_;
    bool boardCalls_ = false;
    bool busy_ = false;
    // An entry to be removed on OK, as it was when the user chose it.
    struct Mark {
        int index;
        HORIX_RS_EntryObj entry;
    };
    std::vector<Mark> marks_;
    lumetra::RefTable table_{};  // the table as last read
    bool haveTable_ = false;
    QListWidget* list_ = nullptr;
    QLineEdit* time_ = nullptr;
    QLineEdit* pps_ = nullptr;
    QLineEdit* priority_ = nullptr;
    bool initialised_ = false;
};

}  // namespace lumetra::ui
