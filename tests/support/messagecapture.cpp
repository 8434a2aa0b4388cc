#include "support/messagecapture.h"

#include <QMutex>

namespace {
QMutex g_mutex;
QStringList g_messages;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_mutex);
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
    QMutexLocker lock(&g_mutex);
    return g_messages;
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
    QMutexLocker lock(&g_mutex);
    g_messages.clear();
}
