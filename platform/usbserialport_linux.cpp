#include "platform/usbserialport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString readAttribute(const QString &folder, const char *name)
{
    QFile file(QDir(folder).filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

bool UsbSerialPort::locate(const QString &portPath, UsbPortLocation *location, QString *error,
                           const QString &sysRoot)
{
    // The kernel's name of the tty: the file the path resolves to.
    const QString resolved = QFileInfo(portPath).canonicalFilePath();
    const QString ttyName = QFileInfo(resolved.isEmpty() ? portPath : resolved).fileName();
    const QString classEntry = QDir(sysRoot).filePath(QStringLiteral("class/tty/%1/device").arg(ttyName));
    const QString device = QFileInfo(classEntry).canonicalFilePath();
    if (ttyName.isEmpty() || device.isEmpty()) {
        *error =
            QStringLiteral("%1 is not the serial port of a USB adapter (no %2)").arg(portPath, classEntry);
        return false;
    }
    // Up from the port's device: its USB interface, then the USB device, which is the
    // first folder with a bus number and a device address.
    const QString root = QFileInfo(sysRoot).canonicalFilePath();
    for (QDir folder(device); folder.absolutePath() != root && !folder.isRoot(); folder.cdUp()) {
        const QString bus = readAttribute(folder.absolutePath(), "busnum");
        const QString address = readAttribute(folder.absolutePath(), "devnum");
        if (bus.isEmpty() || address.isEmpty())
            continue;
        bool busOk = false;
        bool addressOk = false;
        location->busNumber = bus.toInt(&busOk);
        location->deviceAddress = address.toInt(&addressOk);
        location->serialNumber = readAttribute(folder.absolutePath(), "serial");
        if (!busOk || !addressOk) {
            *error = QStringLiteral("%1: unreadable USB bus number or address in %2")
                         .arg(portPath, folder.absolutePath());
            return false;
        }
        return true;
    }
    *error = QStringLiteral("%1 is not the serial port of a USB adapter (%2 has no USB parent)")
                 .arg(portPath, device);
    return false;
}
