// SPDX-License-Identifier: MIT
// The main window's settings file commands: save the module's settings to a file, compare the
// module with one, apply one. File dialogs, questions and notices go through the window's
// seams; the reads and writes run on the connection's worker.
#pragma once

#include <QDialog>
#include <vector>

#include "settings_apply.h"

class QTableWidget;

namespace lumetra::ui {

class MainWindow;

// Plugs the handlers of the window menu's settings file entries into `window`.
void InstallSettingsFileCommands(MainWindow& window);

// "Save Settings to File…", "Compare with File…", "Apply Settings from File…". Each returns at
// once; a command already running (or the window going) makes it do nothing.
void RunSaveSettings(MainWindow& window);
void RunCompareSettings(MainWindow& window);
void RunApplySettings(MainWindow& window);

// Whether closing a window stopped an apply before its end in this run of the program (what
// was written is put back, but the file was not applied): the program then ends non-zero.
bool ApplyStoppedByClose();

// The differences between the module and a file, one row each (key, module, file, and a note
// on unit keys). With `asking`, each row has a tick (the key is written only when ticked; unit
// keys from another module start unticked) and the buttons are Apply and Cancel; otherwise
// Close.
class SettingsDifferencesDialog final : public QDialog {
    Q_OBJECT
public:
    SettingsDifferencesDialog(const SettingsComparison& comparison, const QString& file, bool asking, QWidget* parent);
    QTableWidget* Table() const { return table_; }
    // One entry per difference, in order: whether its row is ticked (always true without asking).
    std::vector<bool> Ticked() const;

private:
    // Opens at the size that shows the whole table, within the screen.
    void FitTableToContent();
    QTableWidget* table_;
    bool asking_;
};

}  // namespace lumetra::ui
