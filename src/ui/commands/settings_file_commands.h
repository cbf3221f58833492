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

// The differences between the module and a file, one row each (key, module, file). With
// `asking`, the buttons are Apply and Cancel; otherwise Close.
class SettingsDifferencesDialog final : public QDialog {
    Q_OBJECT
public:
    SettingsDifferencesDialog(const std::vector<SettingsDifference>& differences, const QString& file, bool asking,
                              QWidget* parent);
    QTableWidget* Table() const { return table_; }

private:
    QTableWidget* table_;
};

}  // namespace lumetra::ui
