// The process-wide Ctrl+H hook. The desktop part needs an X server: run the GUI tests
// under xvfb-run to exercise it; without one those cases are skipped.
#include "widgets/keybroadhook.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

TEST(KeyBroadHook, ConstructionSetsTheInstanceAndDestructionClearsIt)
{
    // This checks that no hook exists yet, so it fails if an earlier test in the same process left
    // one alive.
    EXPECT_EQ(KeyBroadHook::instance(), nullptr);
    {
        // The hook registers itself as the process-wide instance only while it is alive, so
        // leaving this scope must clear instance() again.
        KeyBroadHook hook;
        EXPECT_EQ(KeyBroadHook::instance(), &hook);
    }
    EXPECT_EQ(KeyBroadHook::instance(), nullptr);
}

TEST(KeyBroadHook, WithoutDisplayNothingIsInstalled)
{
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    const QByteArray display = qgetenv("DISPLAY");
    // With no X display to reach, installHook must report failure and the hook must stay
    // uninstalled.
    qunsetenv("DISPLAY");
    {
        KeyBroadHook hook;
        EXPECT_FALSE(hook.installHook([](int) {}));
        EXPECT_FALSE(hook.isInstalled());
    }
    // DISPLAY is restored only if it was set before, so an unset variable does not come back as an
    // empty one; later tests in the process still see the server.
    if (hadDisplay)
        qputenv("DISPLAY", display);
}

TEST(KeyBroadHook, CtrlHReachesTheCallbackOnTheGuiThread)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    Display *x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x, &event, &error, &major, &minor)) {
        XCloseDisplay(x);
        GTEST_SKIP() << "no XTEST extension";
    }
    // Each fake key event is flushed with XSync, so the server has handled it before the next key
    // or check.
    auto key = [x](KeySym sym, bool press) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), press ? True : False, 0);
        XSync(x, False);
    };

    auto hook = std::make_unique<KeyBroadHook>();
    std::vector<int> codes;
    // This flag starts true and is ANDed on every call, so a single call off the GUI thread makes
    // it false for good.
    bool onGuiThread = true;
    ASSERT_TRUE(hook->installHook([&](int code) {
        codes.push_back(code);
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }));
    EXPECT_TRUE(hook->isInstalled());

    key(XK_Control_L, true);
    key(XK_h, true);
    EXPECT_TRUE(codes.empty()); // a press alone does nothing
    key(XK_h, false);
    key(XK_Control_L, false);
    // qWaitFor spins the event loop, which lets a callback queued to the GUI thread run; it gives
    // up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !codes.empty(); }, 10000));
    EXPECT_EQ(codes, std::vector<int>{0x01000069});
    EXPECT_TRUE(onGuiThread);

    hook.reset();
    KeyBroadHook next;
    // A hook constructed after its owner is destroyed must report nothing installed, which shows
    // that destroying the owner removes the hook.
    EXPECT_FALSE(next.isInstalled()); // the hook went with its owner
    XCloseDisplay(x);
}

} // namespace
