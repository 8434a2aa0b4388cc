#include "support/messagecapture.h"

#include <mutex>

namespace {
std::mutex g_mutex;
QStringList g_messages;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.append(message);
}
} // namespace

MessageCapture::MessageCapture()
{
    clear();
    m_previous = qInstallMessageHandler(capture);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList MessageCapture::messages() const
{
    // A list of its own: sharing the captured list's storage would let a later capture on
    // another thread grow it while this copy is still being let go.
    std::lock_guard<std::mutex> lock(g_mutex);
    QStringList copy;
    copy.reserve(g_messages.size());
    for (const QString &message : g_messages)
        copy.append(message);
    return copy;
}

QStringList MessageCapture::startingWith(const QString &prefix) const
{
    QStringList out;
    for (const QString &m : messages()) {
        if (m.startsWith(prefix))
            out.append(m);
    }
    return out;
}

void MessageCapture::clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.clear();
}
