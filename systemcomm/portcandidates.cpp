/*
 * Builds the list of serial ports to try. select merges enumerated system ports whose description
 * matches with explicitly named ports, drops duplicates by open name and sorts by name. list and
 * fromPaths feed it the live enumeration and then drop names whose file is missing. canOpen,
 * isBusy and refusal all ask SerialLine::probe, and firstOpenable tries names in sorted order
 * until one is free.
 */
#include "systemcomm/portcandidates.h"

#include "platform/serialline.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

// A bare device name in the configuration means the device of that name.
QString explicitLocation(const QString &port)
{
#ifdef Q_OS_WIN
    return port;
#else
    // A name with a slash is taken as a path as it stands, so ttyUSB0 becomes /dev/ttyUSB0.
    return port.contains(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
#endif
}

// What a link opens for an enumerated port.
QString openName(const PortCandidates::SystemPort &port)
{
#ifdef Q_OS_WIN
    return port.name;
#else
    return port.location;
#endif
}

bool exists(const QString &name)
{
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    return true; // COM names are not files; the open test decides
#else
    return QFileInfo::exists(name);
#endif
}

QList<PortCandidate> existingOnly(QList<PortCandidate> candidates)
{
    // The remove-erase idiom keeps the remaining candidates in their order.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [](const PortCandidate &c) { return !exists(c.name); }),
                     candidates.end());
    return candidates;
}

} // namespace

QStringList PortCandidates::defaultDescriptions()
{
    return {QStringLiteral("USB Serial Port"), QStringLiteral("FT232R USB UART")};
}

QList<PortCandidate> PortCandidates::select(const QList<SystemPort> &system, const QStringList &descriptions,
                                            const QStringList &explicitPorts)
{
    QList<PortCandidate> out;
    // Duplicates are judged by open name, so a port matched by description and also listed by path
    // appears once.
    auto listed = [&out](const QString &name) {
        return std::any_of(out.cbegin(), out.cend(),
                           [&name](const PortCandidate &c) { return c.name == name; });
    };

    for (const SystemPort &port : system) {
        const QString name = openName(port);
        if (descriptions.contains(port.description) && !listed(name))
            out.append({name, port.description, numberOf(name)});
    }
    for (const QString &rawEntry : explicitPorts) {
        const QString entry = rawEntry.trimmed();
        if (entry.isEmpty())
            continue;
        const QString location = explicitLocation(entry);
        QString name = location;
        QString description;
        // An explicit entry that matches a system port by location or bare name takes that port's
        // open name and description. Otherwise the location is kept with an empty description.
        for (const SystemPort &port : system) {
            if (port.location == location || port.name == entry) {
                name = openName(port);
                description = port.description;
                break;
            }
        }
        if (!listed(name))
            out.append({name, description, numberOf(name)});
    }

    // Stable sort on the name alone; the number field plays no part in the order.
    std::stable_sort(out.begin(), out.end(),
                     [](const PortCandidate &a, const PortCandidate &b) { return a.name < b.name; });
    return out;
}

QList<PortCandidate> PortCandidates::list(const QStringList &descriptions, const QStringList &explicitPorts)
{
    return existingOnly(select(systemPorts(), descriptions, explicitPorts));
}

QList<PortCandidate> PortCandidates::fromPaths(const QStringList &ports)
{
    return existingOnly(select(systemPorts(), {}, ports));
}

int PortCandidates::numberOf(const QString &name)
{
    int start = name.size();
    // Walks back over trailing ASCII digits only. For /dev/pts/12, start stops at 9, so mid gives
    // "12".
    while (start > 0 && name.at(start - 1).isDigit() && name.at(start - 1).unicode() < 128)
        --start;
    bool ok = false;
    // An empty suffix, or digits too many for an int, make toInt fail, which gives 0.
    const int number = name.mid(start).toInt(&ok);
    return ok ? number : 0;
}

bool PortCandidates::canOpen(const QString &name)
{
    return SerialLine::probe(name) == SerialLine::Availability::Free;
}

bool PortCandidates::isBusy(const QString &name)
{
    return SerialLine::probe(name) == SerialLine::Availability::Busy;
}

QString PortCandidates::refusal(const QString &name)
{
    QString reason;
    SerialLine::probe(name, &reason);
    return reason;
}

QString PortCandidates::firstOpenable(const QList<PortCandidate> &candidates)
{
    QStringList names;
    for (const PortCandidate &c : candidates)
        names.append(c.name);
    // Sorted again here, so the order the caller passes does not matter.
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        if (canOpen(name))
            return name;
    }
    return {};
}

QList<PortCandidates::SystemPort> PortCandidates::systemPorts()
{
    QList<SystemPort> out;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        out.append({info.portName(), info.systemLocation(), info.description()});
    return out;
}
