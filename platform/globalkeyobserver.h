#pragma once

#include <functional>
#include <memory>

// Watches the keyboard of the whole desktop, whichever window has the focus, without
// taking any key away from it, and reports Ctrl+H (H released while Control is down).
// On Linux it records the X server's key events (RECORD extension); where there is no
// X display (none set, a Wayland session) start() fails quietly and nothing is reported.
//
// Threads: start(), stop() and the destructor belong to the thread that owns the object;
// the callback runs on the observer's own thread, which stop() and the destructor join.
class GlobalKeyObserver
{
public:
    using Callback = std::function<void()>;

    GlobalKeyObserver();
    ~GlobalKeyObserver();
    GlobalKeyObserver(const GlobalKeyObserver &) = delete;
    GlobalKeyObserver &operator=(const GlobalKeyObserver &) = delete;

    // Starts observing; onCtrlH is called on the observer thread for each Ctrl+H.
    // Returns false (and logs why) when the keyboard cannot be observed. Returns true
    // when already running; the first callback stays.
    bool start(Callback onCtrlH);
    // Ends the recording and joins the thread; safe to call when not running.
    void stop();
    bool isRunning() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
