/*
 * Holds the self-check tree as heap-allocated Item nodes under a root that views never see, and
 * exposes it through QAbstractItemModel with each index carrying its Item pointer as internal
 * pointer. Structural changes go through appendChild, clearRows and clear, which wrap each edit in
 * the matching begin/end notifications. Callers set texts and flags on items directly and then
 * call itemChanged so the views repaint all three columns. Each item stores its row when it is
 * appended, so parent() and indexOf build indexes without searching.
 */
#include "widgets/equipmentselftestdatamodel.h"

#include "common/languagetable.h"

#include <QColor>

EquipmentSelfTestDataModel::Item::Item(const QString &itemLabel, Item *itemParent)
    : label(itemLabel), state(languageTable().zhNormal), parent(itemParent)
{
}

EquipmentSelfTestDataModel::Item::~Item()
{
    // Each node owns its children, so deleting the root or any node frees the whole subtree below
    // it.
    qDeleteAll(children);
}

void EquipmentSelfTestDataModel::Item::append(Item *c)
{
    // The row is the child's position before it is added, e.g. the fourth child gets row 3; it
    // stays right as long as children are appended here and removed only all together, as clear
    // and clearRows do.
    c->row = children.size();
    c->parent = this;
    children.append(c);
}

EquipmentSelfTestDataModel::Item *EquipmentSelfTestDataModel::Item::child(const QString &childLabel) const
{
    // Linear search where the first match wins, so with duplicate labels, which appendCardNode can
    // create, later ones are never found here.
    for (Item *c : children) {
        if (c->label == childLabel)
            return c;
    }
    return nullptr;
}

EquipmentSelfTestDataModel::EquipmentSelfTestDataModel(const QStringList &headers, QObject *parent)
    : QAbstractItemModel(parent), m_root(new Item), m_headers(headers)
{
}

EquipmentSelfTestDataModel::~EquipmentSelfTestDataModel()
{
    delete m_root;
}

void EquipmentSelfTestDataModel::clear()
{
    beginResetModel();
    // The card nodes, and through their destructors every row, are deleted inside the reset, so
    // views drop every index before the pointers those indexes hold are freed.
    qDeleteAll(m_root->children);
    m_root->children.clear();
    endResetModel();
}

EquipmentSelfTestDataModel::Item *EquipmentSelfTestDataModel::cardNode(const QString &label)
{
    if (Item *found = m_root->child(label))
        return found;
    return appendCardNode(label);
}

EquipmentSelfTestDataModel::Item *EquipmentSelfTestDataModel::appendCardNode(const QString &label)
{
    return appendChild(m_root, label);
}

EquipmentSelfTestDataModel::Item *EquipmentSelfTestDataModel::row(Item *node, const QString &label)
{
    if (Item *found = node->child(label))
        return found;
    return appendChild(node, label);
}

EquipmentSelfTestDataModel::Item *EquipmentSelfTestDataModel::appendChild(Item *parent, const QString &label)
{
    const int row = parent->children.size();
    // beginInsertRows must come before the child is added, with the parent's index and the new row
    // number, which is the current child count; for the root, indexOf gives the invalid index that
    // views treat as top level.
    beginInsertRows(indexOf(parent), row, row);
    auto *item = new Item(label);
    parent->append(item);
    endInsertRows();
    return item;
}

void EquipmentSelfTestDataModel::clearRows(Item *node)
{
    if (!node || node->children.isEmpty())
        return;
    // Rows 0 to count-1 go in one notification; a null or childless node returns early, since
    // there is no range to remove.
    beginRemoveRows(indexOf(node), 0, node->children.size() - 1);
    qDeleteAll(node->children);
    node->children.clear();
    endRemoveRows();
}

void EquipmentSelfTestDataModel::itemChanged(Item *item)
{
    // Columns 0 to 2 are covered so label, value, state and the colour roles all repaint; the root
    // has no index and is skipped.
    if (item && item != m_root)
        emit dataChanged(indexOf(item, 0), indexOf(item, 2));
}

QModelIndex EquipmentSelfTestDataModel::indexOf(Item *item, int column) const
{
    if (!item || item == m_root)
        return QModelIndex();
    // The index points at the item itself, and its row comes from the stored row field rather than
    // from a search in the parent.
    return createIndex(item->row, column, item);
}

void EquipmentSelfTestDataModel::announceLayoutChange()
{
    // Both signals are sent back to back with nothing moved in between, which makes attached views
    // query rows again and repaint.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

EquipmentSelfTestDataModel::Item *EquipmentSelfTestDataModel::itemAt(const QModelIndex &index) const
{
    // An invalid index stands for the invisible root, so top-level calls of rowCount and index
    // work on the card nodes.
    return index.isValid() ? static_cast<Item *>(index.internalPointer()) : m_root;
}

int EquipmentSelfTestDataModel::columnCount(const QModelIndex &) const
{
    return 3;
}

int EquipmentSelfTestDataModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as tree views expect; other columns report none.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return itemAt(parent)->children.size();
}

QModelIndex EquipmentSelfTestDataModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    const Item *p = itemAt(parent);
    // Out-of-range rows or columns give an invalid index instead of reading past children.
    if (row < 0 || row >= p->children.size() || column < 0 || column >= 3)
        return QModelIndex();
    return createIndex(row, column, p->children.at(row));
}

QModelIndex EquipmentSelfTestDataModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    const Item *p = itemAt(child)->parent;
    // Card nodes have the root as parent, which maps to the invalid index; a row's parent is its
    // card, always in column 0.
    if (!p || p == m_root)
        return QModelIndex();
    return createIndex(p->row, 0, const_cast<Item *>(p));
}

QVariant EquipmentSelfTestDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Item *item = itemAt(index);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return item->label;
        case 1:
            return item->value;
        case 2:
            return item->state;
        default:
            return QVariant();
        }
    case Qt::BackgroundRole:
        // Abnormal wins over incomplete: an item marked both stays red.
        if (item->abnormal)
            return QColor(255, 0, 0, 255);
        return item->incomplete ? QVariant(QColor(233, 143, 7, 255)) : QVariant();
    case Qt::ForegroundRole:
        // Dark text on the amber of a value not reported (white on it would be 2.7:1).
        if (item->incomplete && !item->abnormal)
            return QColor(20, 20, 20, 255);
        // White text for everything else, on the dark tree background.
        return QColor(255, 255, 255, 255);
    default:
        return QVariant();
    }
}

Qt::ItemFlags EquipmentSelfTestDataModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Enabled only, with neither the selectable nor the editable flag.
    return Qt::ItemIsEnabled;
}

QVariant EquipmentSelfTestDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    switch (role) {
    case Qt::BackgroundRole:
        // Background and alignment are served for any section and orientation; texts only for
        // horizontal sections within m_headers.
        return QColor(36, 36, 36, 255);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignVCenter);
    case Qt::DisplayRole:
        if (orientation == Qt::Horizontal && section >= 0 && section < m_headers.size())
            return m_headers.at(section);
        return QVariant();
    default:
        return QVariant();
    }
}
