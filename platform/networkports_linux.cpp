#include "platform/networkports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString base(const QString &root)
{
    QString b = root;
    if (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b;
}

QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

// udev keeps what its hardware database said about a network device in
// /run/udev/data/n<index>; the driver's name is the fallback.
QString describe(const QString &root, const QString &name, int index)
{
    QFile data(base(root) + QStringLiteral("/run/udev/data/n%1").arg(index));
    if (data.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : data.readAll().split('\n')) {
            if (line.startsWith("E:ID_MODEL_FROM_DATABASE="))
                return QString::fromUtf8(line.mid(int(qstrlen("E:ID_MODEL_FROM_DATABASE="))).trimmed());
        }
    }
    const QFileInfo driver(base(root) + QStringLiteral("/sys/class/net/%1/device/driver").arg(name));
    return driver.exists() ? QFileInfo(driver.symLinkTarget()).fileName() : QString();
}

} // namespace

bool NetworkPorts::isDataPort(const QString &description)
{
    return description.contains(QLatin1String("BlueField")) &&
           !description.contains(QLatin1String("Management"));
}

QList<NetworkPorts::Adapter> NetworkPorts::adapters(const QString &root)
{
    QList<Adapter> list;
    const QDir net(base(root) + QStringLiteral("/sys/class/net"));
    for (const QString &name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        Adapter a;
        a.name = name;
        bool ok = false;
        a.index = readLine(net.filePath(name + QStringLiteral("/ifindex"))).toInt(&ok);
        if (!ok)
            continue;
        a.description = describe(root, name, a.index);
        a.up = readLine(net.filePath(name + QStringLiteral("/operstate"))) == QLatin1String("up");
        list.append(a);
    }
    std::sort(list.begin(), list.end(), [](const Adapter &x, const Adapter &y) { return x.index < y.index; });
    return list;
}

QList<bool> NetworkPorts::dataPortLinks(const QList<Adapter> &adapters)
{
    QList<bool> links;
    for (const Adapter &a : adapters) {
        if (isDataPort(a.description))
            links.append(a.up);
    }
    return links;
}
