// The window system's close request for the main window, on a real X display:
// Qt itself drops it while a modal screen is open, so it is sent here as a
// window manager sends it, from a client of its own.
#include "ui/shell/mainwindow.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

using shell::ui::MainWindow;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

// What a window manager sends when the user closes a window from its frame or
// the task bar.
class WindowManager {
public:
    WindowManager() : c_(xcb_connect(nullptr, nullptr)) {}
    ~WindowManager() { xcb_disconnect(c_); }
    bool ok() const { return !xcb_connection_has_error(c_); }

    void askToClose(QWidget* w) {
        xcb_client_message_event_t e;
        std::memset(&e, 0, sizeof e);
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = static_cast<xcb_window_t>(w->winId());
        e.type = atom(c_, "WM_PROTOCOLS");
        e.data.data32[0] = atom(c_, "WM_DELETE_WINDOW");
        e.data.data32[1] = XCB_CURRENT_TIME;
        // No event mask: the event goes to the client that made the window.
        xcb_send_event(c_, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_;
};

// Long enough that only a hang reaches it, on the busiest machine.
constexpr int kPatience = 120000;

class CloseRequestTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(wm.ok());
    }
    WindowManager wm;
};

TEST_F(CloseRequestTest, ClosingTheMainWindowFromOutsideEndsTheProgramWhileAScreenIsOpen) {
    MainWindow w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kPatience));

    QDialog screen(&w);
    screen.setModal(true);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen, kPatience));
    ASSERT_EQ(QGuiApplication::modalWindow(), screen.windowHandle());

    // The screen's own close request is the screen's business.
    wm.askToClose(&screen);
    ASSERT_TRUE(QTest::qWaitFor([&screen] { return !screen.isVisible(); }, kPatience));
    // Whatever the request set going (posted events, queued calls) has run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.ended());

    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen, kPatience));
    wm.askToClose(&w);
    EXPECT_TRUE(QTest::qWaitFor([this] { return app.ended(); }, kPatience));
    EXPECT_TRUE(messages.shown.isEmpty()) << "no question";
}

TEST_F(CloseRequestTest, WithoutAScreenTheCloseEventEndsTheProgram) {
    MainWindow w(ctx);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kPatience));
    wm.askToClose(&w);
    EXPECT_TRUE(QTest::qWaitFor([this] { return app.ended(); }, kPatience));
}

} // namespace

int main(int argc, char** argv) {
    // Without a display to reach, run offscreen so that the tests skip
    // themselves instead of the program failing to start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const bool reachable = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        if (!reachable)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    return RUN_ALL_TESTS();
}
