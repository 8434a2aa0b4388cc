#include "platform/globalkeyobserver.h"

#include "platform/ctrlhdetector.h"

#include <QByteArray>
#include <QDebug>
#include <condition_variable>
#include <mutex>
#include <thread>

// The X headers define macros (None, Bool, KeyPress, ...) that clash with Qt: last.
#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

// Two X connections: the control connection belongs to the owner's thread and creates,
// disables and frees the recording context; the data connection belongs to the observer
// thread, which blocks in XRecordEnableContext on it until the owner disables the
// context. Xlib calls the record callback on the observer thread, inside that call.
class GlobalKeyObserver::Private
{
public:
    enum class State
    {
        Idle,
        Starting,
        Recording,
        Failed,
        Ended
    };

    static void onRecord(XPointer closure, XRecordInterceptData *data);
    void recordLoop();
    void closeConnections();

    // Owner thread.
    Display *control = nullptr;
    Display *data = nullptr;
    XRecordContext context = 0;
    std::thread thread;

    // Set before the thread starts, then used by the observer thread only.
    std::unique_ptr<CtrlHDetector> detector;
    Callback callback;

    // Both threads, under mutex.
    mutable std::mutex mutex;
    std::condition_variable stateChanged;
    State state = State::Idle;
};

void GlobalKeyObserver::Private::onRecord(XPointer closure, XRecordInterceptData *data)
{
    auto *self = reinterpret_cast<Private *>(closure);
    if (data->category == XRecordStartOfData) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->state = State::Recording;
        self->stateChanged.notify_all();
    } else if (data->category == XRecordFromServer && data->data && data->data_len >= 1) {
        // A recorded device event is the server's 32-byte event: type, then key code.
        const unsigned char *bytes = data->data;
        const int type = bytes[0] & 0x7f;
        if (type == KeyPress || type == KeyRelease) {
            if (self->detector->feed(bytes[1], type == KeyPress) && self->callback) {
                try {
                    self->callback();
                } catch (...) {
                    qWarning("Global keys: the Ctrl+H handler failed");
                }
            }
        }
    }
    XRecordFreeData(data);
}

void GlobalKeyObserver::Private::recordLoop()
{
    // Blocks until the owner disables the context (or fails at once).
    const Status ok =
        XRecordEnableContext(data, context, &Private::onRecord, reinterpret_cast<XPointer>(this));
    std::lock_guard<std::mutex> lock(mutex);
    state = ok ? State::Ended : State::Failed;
    stateChanged.notify_all();
}

void GlobalKeyObserver::Private::closeConnections()
{
    if (context && control)
        XRecordFreeContext(control, context);
    context = 0;
    if (data)
        XCloseDisplay(data);
    data = nullptr;
    if (control)
        XCloseDisplay(control);
    control = nullptr;
}

GlobalKeyObserver::GlobalKeyObserver() : d(std::make_unique<Private>()) {}

GlobalKeyObserver::~GlobalKeyObserver()
{
    stop();
}

bool GlobalKeyObserver::start(Callback onCtrlH)
{
    if (d->thread.joinable())
        return isRunning();

    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qDebug("Global keys: no X display, Ctrl+H is not observed");
        return false;
    }
    if (qgetenv("XDG_SESSION_TYPE") == "wayland") {
        qDebug("Global keys: Wayland session, Ctrl+H is not observed");
        return false;
    }

    d->control = XOpenDisplay(nullptr);
    if (!d->control) {
        qWarning("Global keys: cannot open the X display");
        return false;
    }
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(d->control, &major, &minor)) {
        qWarning("Global keys: the X server has no RECORD extension");
        d->closeConnections();
        return false;
    }
    d->data = XOpenDisplay(nullptr);
    XRecordRange *range = XRecordAllocRange();
    if (!d->data || !range) {
        qWarning("Global keys: cannot open the recording connection");
        if (range)
            XFree(range);
        d->closeConnections();
        return false;
    }
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    d->context = XRecordCreateContext(d->control, 0, &clients, 1, &range, 1);
    XFree(range);
    if (!d->context) {
        qWarning("Global keys: cannot create the recording context");
        d->closeConnections();
        return false;
    }
    // The context must exist on the server before the data connection enables it.
    XSync(d->control, False);

    CtrlHDetector::Keys keys;
    keys.h = XKeysymToKeycode(d->control, XK_h);
    keys.control = {XKeysymToKeycode(d->control, XK_Control_L), XKeysymToKeycode(d->control, XK_Control_R)};
    keys.alt = {XKeysymToKeycode(d->control, XK_Alt_L), XKeysymToKeycode(d->control, XK_Alt_R)};
    if (keys.h == 0) {
        qWarning("Global keys: the keyboard map has no H key");
        d->closeConnections();
        return false;
    }
    d->detector = std::make_unique<CtrlHDetector>(keys);
    d->callback = std::move(onCtrlH);

    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->state = Private::State::Starting;
    }
    d->thread = std::thread([this] { d->recordLoop(); });

    std::unique_lock<std::mutex> lock(d->mutex);
    d->stateChanged.wait(lock, [this] { return d->state != Private::State::Starting; });
    if (d->state != Private::State::Recording) {
        lock.unlock();
        d->thread.join();
        d->closeConnections();
        d->state = Private::State::Idle;
        qWarning("Global keys: the X server refused the recording");
        return false;
    }
    qDebug("Global keys: observing Ctrl+H (RECORD %d.%d)", major, minor);
    return true;
}

void GlobalKeyObserver::stop()
{
    if (!d->thread.joinable())
        return;
    bool recording = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        recording = d->state == Private::State::Recording;
    }
    if (recording) {
        XRecordDisableContext(d->control, d->context);
        XSync(d->control, False);
    }
    d->thread.join();
    d->closeConnections();
    d->detector.reset();
    d->callback = nullptr;
    std::lock_guard<std::mutex> lock(d->mutex);
    d->state = Private::State::Idle;
}

bool GlobalKeyObserver::isRunning() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->state == Private::State::Recording;
}
