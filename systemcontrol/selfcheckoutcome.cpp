#include "systemcontrol/selfcheckoutcome.h"

#include "datamodel/componentinfo.h"
#include "systemcontrol/controllercheck.h"

SelfCheckOutcome::SelfCheckOutcome(const QList<int> &answered, const QList<ComponentInfo *> &results)
    : m_oneRecord(results.size() == 1), m_nothingAnswered(answered.isEmpty())
{
    for (int subCode : ControllerCheck::subQueries()) {
        if (!answered.contains(subCode))
            m_missing << subCode;
    }
    m_unreported = ControllerCheck::unreportedFields(results.isEmpty() ? ComponentInfo() : *results.first());
}

QStringList SelfCheckOutcome::missingNames() const
{
    QStringList names;
    for (int subCode : m_missing)
        names << QStringLiteral("%1 (%2)").arg(ControllerCheck::subQueryName(subCode)).arg(subCode);
    return names;
}

bool SelfCheckOutcome::complete() const
{
    return m_missing.isEmpty() && m_unreported.isEmpty() && m_oneRecord;
}
