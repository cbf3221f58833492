// SPDX-License-Identifier: MIT
// The viewer's file dialogs: saving the event log and choosing the two image files.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QWidget;

namespace lumetra::ui {

class ModalRunner;

// "Desc (*.a)|*.a|All (*.*)|*.*||" as Qt name filters: one entry per description/pattern pair.
QStringList NameFiltersFrom(const QString& filterPairs);

// What one dialog asks for.
struct FileDialogOptions {
    QString proposedName;  // file name offered at first
    QString filterPairs;   // filter in description|pattern pairs
    bool save = false;     // save dialog (no overwrite prompt) rather than open dialog
    bool confirmOverwrite = false;  // a save dialog asks before it replaces a file
};

// Runs a file dialog parented to `parent` through `runner`; the chosen path, or nothing when
// the user cancelled or chose nothing. An open dialog accepts only existing files.
std::optional<QString> RunFileDialog(ModalRunner& runner, QWidget* parent,
                                     const FileDialogOptions& options);

}  // namespace lumetra::ui
