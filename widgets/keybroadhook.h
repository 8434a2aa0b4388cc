#pragma once

#include <QObject>
#include <functional>

// The process-wide Ctrl+H hook: while installed, releasing H with Control down, in any
// window of the desktop, calls the callback with 0x01000069 on the GUI thread (the main
// window moves the cursor to the next screen). Keys are only observed, never taken away.
// There is one instance (the main window creates it) and one hook per process.
// Threads: construction, installHook() and destruction on the GUI thread; the observer
// thread behind the hook only posts to the GUI thread.
class KeyBroadHook : public QObject
{
    Q_OBJECT
public:
    explicit KeyBroadHook(QObject *parent = nullptr);
    // Removes the hook (joining its observer thread) and drops the callback.
    ~KeyBroadHook() override;

    // The instance created last, or nullptr once it is destroyed.
    static KeyBroadHook *instance();

    // Installs the hook and hands the callback to the instance. False when the desktop's
    // keyboard cannot be observed (no X display): Ctrl+H then does nothing. A second call
    // keeps the installed hook and only replaces the callback.
    bool installHook(std::function<void(int)> callback);
    bool isInstalled() const;

private:
    // GUI thread: one Ctrl+H arrived.
    static void deliver();

    std::function<void(int)> m_callback;
};
