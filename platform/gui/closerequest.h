#pragma once
// The window system's request to close a window (the close button of its
// frame, the task bar's "Close"), seen even while a modal window is open.
// Qt drops that request for a window a modal window blocks, so a program that
// always has a modal window in front of its main window could otherwise never
// be closed from outside.

#include <functional>

class QWindow;

namespace platform::gui {

// Runs `onClose` whenever the window system asks to close `window` while a
// modal window blocks it; the request is then consumed. Without a modal window
// Qt delivers the request as a close event, as usual. The watch lasts as long
// as `window`. Does nothing where the window system is not X11 (offscreen,
// Wayland, other systems).
void onWindowCloseRequest(QWindow* window, std::function<void()> onClose);

} // namespace platform::gui
