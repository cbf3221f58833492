// SPDX-License-Identifier: MIT
// Message boxes for notices.
#include "message_box_notifier.h"

#include <QApplication>
#include <QMessageBox>

namespace lumetra::ui {

void MessageBoxNotifier::Notify(std::string_view text, NoticeIcon icon) {
    static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                                   QMessageBox::Critical};
    QMessageBox box(kIcons[static_cast<int>(icon)], QStringLiteral("Lumetra"),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Notices carry file names, module texts and board replies: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace lumetra::ui
