// SPDX-License-Identifier: MIT
// The main window's close box while a modal dialog of the program is open (an editor, the
// update dialog, a question): the toolkit drops that click for a window a modal dialog blocks.
// The watch sees it from the window system and closes the dialogs in front, as each one's own
// close box would, and then the window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

class QWidget;

namespace lumetra::ui {

class CloseBoxWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Watches `window`'s close box for as long as the window lives (it owns the watch).
    explicit CloseBoxWatch(QWidget& window);
    ~CloseBoxWatch() override;

    // The close box was clicked: the modal dialogs in front go first, the innermost first,
    // then the window closes as from its close box. Without a modal dialog, the window closes.
    void CloseBoxClicked();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget& window_;
    // The window system's names of the close request, where the window system has them.
    std::uint32_t protocols_ = 0;
    std::uint32_t deleteWindow_ = 0;
    QWidget* lastModal_ = nullptr;  // the dialog asked to close on the previous pass
};

}  // namespace lumetra::ui
