#include "hostreports.h"

#include "simlog.h"
#include "systemcomm/embcommands.h"

#include <QSaveFile>

namespace {

// The payload sizes the program sends; another size is kept but logged.
constexpr int kResourceReportSize = 80;
constexpr int kPortReportSize = 128;

} // namespace

HostReports::HostReports(const QString &dumpPath) : m_dumpPath(dumpPath) {}

bool HostReports::isReport(quint32 cmdCode)
{
    return cmdCode == EmbCommand::HostResourceReport || cmdCode == EmbCommand::HostPortStateReport;
}

void HostReports::record(quint32 cmdCode, const QByteArray &payload)
{
    const bool resource = cmdCode == EmbCommand::HostResourceReport;
    const int expected = resource ? kResourceReportSize : kPortReportSize;
    if (payload.size() != expected) {
        qCWarning(lcSim) << (resource ? "resource" : "port") << "report of" << payload.size()
                         << "bytes, expected" << expected;
    }
    if (resource) {
        ++m_resourceReports;
        m_lastResourceReport = payload;
    } else {
        ++m_portReports;
        m_lastPortReport = payload;
    }
    qCDebug(lcSim) << (resource ? "resource" : "port") << "report recorded";
    dump();
}

QByteArray HostReports::json() const
{
    // Hex digits and numbers only: nothing needs escaping, and the keys keep this order.
    return "{\"resourceReports\": " + QByteArray::number(m_resourceReports) +
           ", \"portReports\": " + QByteArray::number(m_portReports) + ", \"lastResourceReport\": \"" +
           m_lastResourceReport.toHex() + "\", \"lastPortReport\": \"" + m_lastPortReport.toHex() + "\"}";
}

bool HostReports::dump() const
{
    if (m_dumpPath.isEmpty()) {
        return true;
    }
    const QByteArray bytes = json() + '\n';
    // A reader never sees half a record.
    QSaveFile file(m_dumpPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcSim).noquote() << "cannot write" << m_dumpPath << "-" << file.errorString();
        return false;
    }
    return true;
}
