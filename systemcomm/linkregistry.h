#pragma once

#include <QList>
#include <QString>
#include <optional>

// Which ports answered the handshake, for the whole process: a list of entries in the
// order they were made and a map from port name to the latest entry of that port. Never
// trimmed. The links write it from the GUI thread and the upgrade controller from its
// worker, so every call takes one mutex and hands out copies.
class LinkRegistry
{
public:
    static constexpr int Linked = 2; // the chassis answered with the device identifier
    static constexpr int Silent = 3; // no answer before the handshake wait ran out

    struct Entry
    {
        int linkState = 0;
        int linkIndex = -1; // from a counter that starts at 0, one per new entry
        QString portName;
    };

    // A port whose handshake reply carried the identifier: a new entry with the next index
    // when the port is not listed yet, otherwise its entry (list and map) becomes linked.
    static Entry markLinked(const QString &portName);
    // A port that stayed silent: always a new entry with the next index, which also takes
    // the port's place in the map.
    static Entry addSilent(const QString &portName);
    // Changes the state of a listed port (list and map); false when it is not listed.
    static bool setState(const QString &portName, int linkState);
    // Every entry of the port (all list entries and the map's) becomes linked; false when
    // the port is not listed.
    static bool markAllLinked(const QString &portName);

    static QList<Entry> entries();
    // The map's entry of the port, if any.
    static std::optional<Entry> find(const QString &portName);
};
