/*
 * Watches the X11 events reaching the application for a request to close one window, and calls
 * back when another, modal window blocks it. Each call of onWindowCloseRequest installs its own
 * filter, which lets everything else through to Qt by returning false. Built without XCB, the
 * function does nothing.
 */
#include "platform/gui/closerequest.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#if defined(QUILLON_HAVE_XCB) && QT_CONFIG(xcb)
#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace platform::gui {

#if defined(QUILLON_HAVE_XCB) && QT_CONFIG(xcb)

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    // The 0 has the server create a missing atom, so XCB_ATOM_NONE comes back only on failure.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Owned by the watched window, so it stops watching when the window goes; the
// filter's own destructor takes it off the application.
class CloseRequestFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    CloseRequestFilter(QWindow* window, xcb_connection_t* c, std::function<void()> onClose)
        : QObject(window), window_(window), onClose_(std::move(onClose)),
          protocols_(internAtom(c, "WM_PROTOCOLS")),
          deleteWindow_(internAtom(c, "WM_DELETE_WINDOW")) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // The type name has to be checked before the cast below, which relies on message being an
        // XCB event.
        if (eventType != "xcb_generic_event_t" || !window_ || deleteWindow_ == XCB_ATOM_NONE)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client, as close requests are: 0x80 | 33 =
        // 161, masked back to 33, XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (cm->format != 32 || cm->type != protocols_ || cm->data.data32[0] != deleteWindow_)
            return false;
        // The handle is tested first because winId() would otherwise create a native window.
        if (!window_->handle() || cm->window != static_cast<xcb_window_t>(window_->winId()))
            return false;
        // Unblocked, Qt turns the request into a close event of its own.
        QWindow* modal = QGuiApplication::modalWindow();
        // A window that is itself the modal one is not blocked, so Qt handles its request.
        if (!modal || modal == window_)
            return false;
        onClose_();
        return true;
    }

private:
    QPointer<QWindow> window_;
    std::function<void()> onClose_;
    xcb_atom_t protocols_;
    xcb_atom_t deleteWindow_;
};

} // namespace

void onWindowCloseRequest(QWindow* window, std::function<void()> onClose) {
    if (!window || !onClose || !qGuiApp)
        return;
    // Null when Qt runs on a platform other than X11.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    qGuiApp->installNativeEventFilter(new CloseRequestFilter(window, c, std::move(onClose)));
}

#else

void onWindowCloseRequest(QWindow*, std::function<void()>) {}

#endif

} // namespace platform::gui
