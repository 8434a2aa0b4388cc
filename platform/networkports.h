#pragma once
// The host's data network ports for the chassis' port lights: the adapters whose
// description names a BlueField controller (and not its management port), in interface
// index order, with their link state. Any thread; reads the sysfs and udev trees.
#include <QList>
#include <QString>

class NetworkPorts
{
public:
    struct Adapter
    {
        int index = 0;       // interface index
        QString name;        // interface name
        QString description; // hardware database model name, else the driver's name
        bool up = false;     // operational state "up"
    };

    // Every interface of the host, in index order. root: the file tree (tests give one).
    static QList<Adapter> adapters(const QString &root = QStringLiteral("/"));
    // The link states of the data ports among them, by port ordinal.
    static QList<bool> dataPortLinks(const QList<Adapter> &adapters);
    static bool isDataPort(const QString &description);
};
