/*
 * Turns logind's PrepareForSleep broadcast on the system bus into a resumed signal: the
 * constructor subscribes once, and the slot ignores the going-to-sleep half and emits only after a
 * wake.
 */
#include "platform/powerresume.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDebug>

PowerResume::PowerResume(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qInfo() << "no system bus: waking from sleep is not watched";
        return;
    }
    m_watching = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                             this, SLOT(onPrepareForSleep(bool)));
    // m_watching keeps connect's result, so a refused subscription shows as watching() false, not
    // as an error.
    if (!m_watching)
        qInfo() << "logind's sleep signal cannot be watched:" << bus.lastError().message();
}

void PowerResume::onPrepareForSleep(bool goingToSleep)
{
    if (goingToSleep)
        return;
    qInfo() << "the machine woke from sleep";
    emit resumed();
}
