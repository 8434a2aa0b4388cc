/*
 * Keeps each backend's port name and step wait and runs the shared two-pattern pin sequence.
 */
#include "platform/adapter.h"

#include <QDebug>
#include <QThread>

Adapter::Adapter(const QString &portName, std::chrono::milliseconds stepWait)
    : m_portName(portName), m_stepWait(stepWait)
{
}

Adapter::~Adapter() = default;

AdapterResult Adapter::runPinSequence(bool enter)
{
    const AdapterPins::Sequence steps = AdapterPins::sequence(enter);
    for (quint8 pattern : {steps.first, steps.second}) {
        QString error;
        // A failing pattern returns the backend's error at once, without the remaining waits.
        if (!applyPattern(pattern, &error)) {
            return AdapterResult::failure(error);
        }
        QThread::msleep(quint64(m_stepWait.count()));
    }
    qDebug("%s", steps.doneMessage);
    QThread::msleep(quint64(m_stepWait.count()));
    return AdapterResult::success();
}
