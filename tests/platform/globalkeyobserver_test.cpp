// The desktop-wide key observer. Without an X display it must refuse quietly; under an
// X server (xvfb-run) keys are injected with XTEST and must be seen as recorded.
#include "platform/globalkeyobserver.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

TEST(GlobalKeyObserver, WithoutDisplayStartFailsQuietly)
{
    EnvGuard display("DISPLAY");
    qunsetenv("DISPLAY");
    GlobalKeyObserver observer;
    bool called = false;
    EXPECT_FALSE(observer.start([&] { called = true; }));
    EXPECT_FALSE(observer.isRunning());
    observer.stop(); // harmless when nothing runs
    EXPECT_FALSE(called);
}

TEST(GlobalKeyObserver, WaylandSessionIsNotObserved)
{
    EnvGuard session("XDG_SESSION_TYPE");
    qputenv("XDG_SESSION_TYPE", "wayland");
    GlobalKeyObserver observer;
    EXPECT_FALSE(observer.start([] {}));
    EXPECT_FALSE(observer.isRunning());
}

// Counts reports from the observer thread.
struct Reports
{
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;

    void add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        arrived.notify_all();
    }
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
    int value()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
};

class XKeys
{
public:
    XKeys() : m_display(XOpenDisplay(nullptr)) {}
    ~XKeys()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool usable()
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
    }
    void key(KeySym sym, bool press)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), press ? True : False, 0);
        XSync(m_display, False);
    }

private:
    Display *m_display;
};

TEST(GlobalKeyObserver, SeesInjectedCtrlHOnlyOnRelease)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (run under xvfb-run to exercise the recording)";
    XKeys keys;
    if (!keys.usable())
        GTEST_SKIP() << "the X server has no XTEST extension";

    Reports reports;
    GlobalKeyObserver observer;
    ASSERT_TRUE(observer.start([&] { reports.add(); }));
    EXPECT_TRUE(observer.isRunning());

    keys.key(XK_Control_L, true);
    keys.key(XK_h, true);
    keys.key(XK_h, false);
    keys.key(XK_Control_L, false);
    ASSERT_TRUE(reports.waitFor(1));

    // None of these may count: H alone, Control let go before H, H pressed and held.
    keys.key(XK_h, true);
    keys.key(XK_h, false);
    keys.key(XK_Control_L, true);
    keys.key(XK_h, true);
    keys.key(XK_Control_L, false);
    keys.key(XK_h, false);
    // A second real Ctrl+H, with the right Control key; events arrive in order, so
    // once it is seen every event before it has been judged.
    keys.key(XK_Control_R, true);
    keys.key(XK_h, true);
    keys.key(XK_h, false);
    keys.key(XK_Control_R, false);
    ASSERT_TRUE(reports.waitFor(2));
    EXPECT_EQ(reports.value(), 2);

    observer.stop();
    EXPECT_FALSE(observer.isRunning());
    keys.key(XK_Control_L, true);
    keys.key(XK_h, true);
    keys.key(XK_h, false);
    keys.key(XK_Control_L, false);
    EXPECT_EQ(reports.value(), 2);
}

TEST(GlobalKeyObserver, RestartsAfterStop)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    GlobalKeyObserver observer;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(observer.start([] {}));
        EXPECT_TRUE(observer.isRunning());
        observer.stop();
        EXPECT_FALSE(observer.isRunning());
    }
}

} // namespace
