/*
 * Turns the adapter setting into an adapter tied to the serial port. The trimmed setting picks the
 * backend: empty or "ftdi" in any case gives an FtdiAdapter, a "sim:" prefix a SimAdapter over the
 * listed socket paths, and anything else only a reason. An adapter built for a named port must
 * then win that port's hold within kHoldWait, or it is dropped and the hold's reason is reported
 * instead.
 */
#include "platform/adapterfactory.h"

#include "platform/ftdiadapter.h"
#include "platform/ftdieeprom.h"
#include "platform/sim/simadapter.h"

#include <QStringList>

std::unique_ptr<Adapter> AdapterFactory::createWithMarker(const QString &setting,
                                                          const QString &markerSetting,
                                                          const QString &portName, QString *error)
{
    const QString value = setting.trimmed();
    QString reason;
    std::unique_ptr<Adapter> adapter;
    if (value.isEmpty() || value.compare(QLatin1String(kFtdiSetting), Qt::CaseInsensitive) == 0) {
        adapter = std::make_unique<FtdiAdapter>(portName, FtdiEeprom::markerFromSetting(markerSetting));
    } else if (value.startsWith(QLatin1String(kSimPrefix))) {
        QStringList paths;
        // The "sim:" match is case-sensitive; the rest is split on commas, each piece trimmed and
        // empty ones dropped, so "sim:/a, ,/b" gives ["/a", "/b"] and "sim: ," gives none.
        for (const QString &path : value.mid(int(qstrlen(kSimPrefix))).split(QLatin1Char(','))) {
            if (!path.trimmed().isEmpty())
                paths.append(path.trimmed());
        }
        if (!paths.isEmpty())
            adapter = std::make_unique<SimAdapter>(paths, portName, AdapterPins::kStepWait,
                                                   SimAdapter::kDefaultIoTimeout,
                                                   FtdiEeprom::markerFromSetting(markerSetting));
        else
            reason =
                QStringLiteral("%1 \"%2\" names no socket path").arg(QLatin1String(kSettingKey), setting);
    } else {
        reason = QStringLiteral("%1 \"%2\" is not a known adapter (use \"ftdi\" or \"sim:<socket path>\")")
                     .arg(QLatin1String(kSettingKey), setting);
    }
    // With an empty port name no hold is taken and the adapter is returned as built.
    if (adapter && !portName.isEmpty()) {
        // The adapter restarts the board behind the port: it is touched only by the program
        // that holds the port, for as long as it drives it.
        const PortHold hold = PortHold::acquire(portName, kHoldWait, &reason);
        if (hold.isHeld())
            adapter->keepHold(hold);
        else
            adapter.reset();
    }
    if (adapter)
        return adapter;
    // Reached on every failure; the reason comes from the setting check or from PortHold::acquire.
    if (error) {
        *error = reason;
    }
    return nullptr;
}
