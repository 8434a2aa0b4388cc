/*
 * Keeps one process-wide registry behind a single mutex: every public call locks it, reads or
 * changes the entry list and the port map, and returns copies. New entries come only from
 * appendLocked, which numbers them from a shared counter and puts the same entry into both
 * containers. State changes write the map entry first and then the list entry with the same index,
 * so the two stay in step.
 */
#include "systemcomm/linkregistry.h"

#include <QMap>
#include <mutex>

namespace {

struct Registry
{
    std::mutex mutex;
    QList<LinkRegistry::Entry> list;
    // One entry per port name: a later entry for the same port replaces the earlier one here,
    // while the list keeps both.
    QMap<QString, LinkRegistry::Entry> map;
    int nextIndex = 0;
};

// Created on first use and never destroyed, so links that outlive static destruction
// can still write to it.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

LinkRegistry::Entry appendLocked(Registry &r, const QString &portName, int state)
{
    // The index is taken before the increment, so the first entry gets 0 and the next gets 1.
    LinkRegistry::Entry entry{state, r.nextIndex++, portName};
    r.list.append(entry);
    r.map.insert(portName, entry);
    return entry;
}

// The list entry that the map's entry was made as (same index).
void setListStateLocked(Registry &r, int linkIndex, int state)
{
    // Matches by index, not by name, so older list entries of the same port keep their state;
    // markAllLinked is the call that changes all of them.
    for (LinkRegistry::Entry &e : r.list) {
        if (e.linkIndex == linkIndex)
            e.linkState = state;
    }
}

} // namespace

LinkRegistry::Entry LinkRegistry::markLinked(const QString &portName)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.map.find(portName);
    // First sight of the port: a fresh entry that is already Linked.
    if (it == r.map.end())
        return appendLocked(r, portName, Linked);
    it->linkState = Linked;
    setListStateLocked(r, it->linkIndex, Linked);
    return *it;
}

LinkRegistry::Entry LinkRegistry::addSilent(const QString &portName)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return appendLocked(r, portName, Silent);
}

bool LinkRegistry::setState(const QString &portName, int linkState)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.map.find(portName);
    if (it == r.map.end())
        return false;
    it->linkState = linkState;
    setListStateLocked(r, it->linkIndex, linkState);
    return true;
}

bool LinkRegistry::markAllLinked(const QString &portName)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.map.find(portName);
    if (it == r.map.end())
        return false;
    it->linkState = Linked;
    for (LinkRegistry::Entry &e : r.list) {
        if (e.portName == portName)
            e.linkState = Linked;
    }
    return true;
}

QList<LinkRegistry::Entry> LinkRegistry::entries()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.list;
}

std::optional<LinkRegistry::Entry> LinkRegistry::find(const QString &portName)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.map.constFind(portName);
    if (it == r.map.constEnd())
        return std::nullopt;
    return *it;
}
