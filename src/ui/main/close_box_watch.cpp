// SPDX-License-Identifier: MIT
// The close box under X11: the window manager's WM_DELETE_WINDOW request for the main window.
#include "close_box_watch.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#ifdef LUMETRA_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace lumetra::ui {

namespace {

#ifdef LUMETRA_HAVE_XCB
std::uint32_t Atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (reply == nullptr) return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}
#endif

// The modal dialog in front: the one the toolkit names, else any modal window still shown.
QWidget* ModalInFront(const QWidget& window) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != &window) return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && w->windowModality() != Qt::NonModal) return w;
    return nullptr;
}

}  // namespace

CloseBoxWatch::CloseBoxWatch(QWidget& window) : QObject(&window), window_(window) {
#ifdef LUMETRA_HAVE_XCB
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* c = x11->connection()) {
            protocols_ = Atom(c, "WM_PROTOCOLS");
            deleteWindow_ = Atom(c, "WM_DELETE_WINDOW");
        }
    }
#endif
    if (protocols_ != 0 && deleteWindow_ != 0) qApp->installNativeEventFilter(this);
}

CloseBoxWatch::~CloseBoxWatch() {
    if (protocols_ != 0 && deleteWindow_ != 0) qApp->removeNativeEventFilter(this);
}

bool CloseBoxWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef LUMETRA_HAVE_XCB
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->type != protocols_ || request->data.data32[0] != deleteWindow_) return false;
    if (window_.internalWinId() == 0 || request->window != static_cast<xcb_window_t>(window_.internalWinId()))
        return false;
    // Without a modal dialog the toolkit delivers the close itself.
    if (ModalInFront(window_) == nullptr) return false;
    // Not from inside the window system's event: the dialogs' loops end after it.
    QTimer::singleShot(0, this, &CloseBoxWatch::CloseBoxClicked);
    return true;
#else
    (void)eventType;
    (void)message;
    return false;
#endif
}

void CloseBoxWatch::CloseBoxClicked() {
    if (QWidget* modal = ModalInFront(window_)) {
        if (modal == lastModal_) {
            // It stayed open when asked: it goes all the same, as the program is closing.
            modal->hide();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        lastModal_ = modal;
        // Its loop ends first; then the next dialog, or the window.
        QTimer::singleShot(0, this, &CloseBoxWatch::CloseBoxClicked);
        return;
    }
    lastModal_ = nullptr;
    window_.close();
}

}  // namespace lumetra::ui
