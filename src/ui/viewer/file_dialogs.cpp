// SPDX-License-Identifier: MIT
// File dialogs run through the modal runner, so that tests can answer them.
#include "file_dialogs.h"

#include <QDialog>
#include <QFileDialog>

#include "modal_runner.h"

namespace lumetra::ui {

QStringList NameFiltersFrom(const QString& filterPairs) {
    const QStringList parts = filterPairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& desc = parts[i];
        const QString& pattern = parts[i + 1];
        if (desc.isEmpty()) break;  // the closing "||"
        // Qt reads the patterns from the parentheses of the text; add them when the
        // description does not already show them.
        filters << (desc.contains(QLatin1Char('(') + pattern + QLatin1Char(')'))
                        ? desc
                        : desc + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters;
}

std::optional<QString> RunFileDialog(ModalRunner& runner, QWidget* parent,
                                     const FileDialogOptions& options) {
    QFileDialog dialog(parent);
    // The widget-based dialog behaves alike on every desktop and can be scripted in tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(NameFiltersFrom(options.filterPairs));
    if (options.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.selectFile(options.proposedName);
    if (runner.Run(dialog) != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return chosen.front();
}

}  // namespace lumetra::ui
