#include "widgets/keybroadhook.h"

#include "platform/globalkeyobserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <memory>

namespace {

// The value the callback receives for Ctrl+H.
constexpr int ctrlHCode = 0x01000069;

// GUI thread only: the instance and the installed hook.
KeyBroadHook *s_instance = nullptr;
std::unique_ptr<GlobalKeyObserver> s_hook;

} // namespace

KeyBroadHook::KeyBroadHook(QObject *parent) : QObject(parent)
{
    s_instance = this;
}

KeyBroadHook::~KeyBroadHook()
{
    // Stopping joins the observer thread, so nothing is posted after this point; what
    // was posted before finds no instance and does nothing.
    s_hook.reset();
    m_callback = nullptr;
    if (s_instance == this)
        s_instance = nullptr;
}

KeyBroadHook *KeyBroadHook::instance()
{
    return s_instance;
}

bool KeyBroadHook::installHook(std::function<void(int)> callback)
{
    if (!s_hook) {
        auto hook = std::make_unique<GlobalKeyObserver>();
        // Observer thread: hand the event to the GUI thread.
        const bool started = hook->start([] {
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] { deliver(); }, Qt::QueuedConnection);
        });
        if (started)
            s_hook = std::move(hook);
        else
            qInfo("Ctrl+H hook not installed: the keyboard cannot be observed here");
    }
    if (s_instance)
        s_instance->m_callback = std::move(callback);
    return s_hook != nullptr;
}

bool KeyBroadHook::isInstalled() const
{
    return s_hook != nullptr;
}

void KeyBroadHook::deliver()
{
    if (s_instance && s_instance->m_callback)
        s_instance->m_callback(ctrlHCode);
}
