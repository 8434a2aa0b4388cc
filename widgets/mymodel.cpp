/*
 * Presents a two-level tree of FInfo nodes under a hidden root: the root's children are cards, and
 * the cards' children are parts. Each index carries its node as the internal pointer. The model
 * deletes the cards in clearCards() and the root in its destructor. Ticking a part recomputes its
 * card's tick, and ticking a card copies the tick to its selectable parts and recomputes the
 * root's. Both emit headerCheck while m_partToggled or m_cardToggled is set. Progress is written
 * through the display role.
 */
#include "widgets/mymodel.h"

#include <QColor>
#include <QCursor>
#include <QToolTip>

namespace {
// Every node that may be ticked is ticked, and there is one: a node that cannot be ticked
// (no image for it, or switched off) does not keep its card, or the header box, unticked.
bool allChecked(const QList<FInfo *> &nodes)
{
    bool any = false;
    for (const FInfo *n : nodes) {
        if (!n->selectable)
            continue;
        if (!n->checked)
            return false;
        any = true;
    }
    // An empty list, or one with no selectable node, gives false.
    return any;
}
} // namespace

QColor MyModel::olderColour()
{
    return QColor(255, 191, 0); // amber
}

MyModel::MyModel(const QStringList &headers, QObject *parent)
    : QAbstractItemModel(parent), m_root(new FInfo), m_headers(headers)
{
}

MyModel::~MyModel()
{
    delete m_root;
}

FInfo *MyModel::nodeOf(const QModelIndex &index) const
{
    // The invalid index stands for the hidden root, so top-level rows are the cards.
    return index.isValid() ? static_cast<FInfo *>(index.internalPointer()) : m_root;
}

void MyModel::clearCards()
{
    beginResetModel();
    // Nodes are freed inside the reset, after views have been told to drop their indexes.
    qDeleteAll(m_root->children);
    m_root->children.clear();
    endResetModel();
}

void MyModel::appendCard(FInfo *card)
{
    const int row = m_root->children.size();
    beginInsertRows(QModelIndex(), row, row);
    m_root->appendChild(card);
    endInsertRows();
}

void MyModel::announceLayoutChange()
{
    // No structure changes between the two signals; they make attached views query every row
    // again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

QModelIndex MyModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 has children, which matches parent() always returning a column-0 index.
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    const FInfo *p = nodeOf(parent);
    if (row < 0 || row >= p->children.size() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column, p->children.at(row));
}

QModelIndex MyModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    const FInfo *node = nodeOf(child);
    FInfo *p = node->parent;
    // A card's parent is the root, shown as the invalid index.
    if (!p || p == m_root)
        return QModelIndex();
    // Relies on the node's stored row matching its position among its parent's children.
    return createIndex(p->row, 0, p);
}

int MyModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return nodeOf(parent)->children.size();
}

int MyModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant MyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const FInfo *node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return node->name;
        case VersionColumn:
            return node->version;
        case PackageColumn:
            return node->packageText;
        case ProgressColumn:
            return node->progress;
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        // The column is narrow for the whole text of a part waiting for its firmware.
        if (node->needsFirmware && index.column() == VersionColumn) {
            // The tooltip is shown directly at the cursor as well as returned.
            QToolTip::showText(QCursor::pos(), node->version);
            return node->version;
        }
        if (!node->date.isEmpty())
            QToolTip::showText(QCursor::pos(), node->date);
        return node->date;
    case Qt::BackgroundRole:
        return QColor(0, 0, 0, 0);
    case Qt::ForegroundRole:
        // A package that is older takes amber first. Otherwise a part waiting for firmware shows
        // its version in red. Everything else is white when selectable and grey when not.
        if (index.column() == PackageColumn && node->packageOlder)
            return olderColour();
        if (node->needsFirmware && index.column() == VersionColumn)
            return QColor(235, 64, 52);
        return node->selectable ? QColor(Qt::white) : QColor(157, 172, 168);
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return node->checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant MyModel::headerData(int, Qt::Orientation, int role) const
{
    if (role == Qt::BackgroundRole)
        return QColor(54, 54, 54);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignVCenter);
    // The window draws the header texts with labels of its own.
    return QVariant();
}

Qt::ItemFlags MyModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // Only checkable nodes get a tick box, and setData refuses the others too.
    if (nodeOf(index)->checkable)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool MyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    FInfo *node = nodeOf(index);
    if (role == Qt::CheckStateRole && index.column() == 0) {
        // Held nodes (an upgrade runs) keep their ticks, whoever asks.
        if (!node->checkable)
            return false;
        // A checkable but unselectable node keeps its own tick, yet still makes its card
        // recompute.
        if (node->selectable)
            node->checked = (value.toInt() == Qt::Checked);
        // For a card whose two selectable parts have one ticked, ticking the other sets the card
        // to ticked and emits headerCheck(true).
        if (node->children.isEmpty()) {
            FInfo *card = node->parent;
            if (card && card != m_root && card->selectable) {
                card->checked = allChecked(card->children);
                m_partToggled = true;
                emit headerCheck(card->checked);
            }
        } else {
            // The card's new tick goes to each selectable part, then the root's tick is recomputed
            // over all cards.
            for (FInfo *part : node->children) {
                if (part->selectable)
                    part->checked = node->checked;
            }
            m_root->checked = allChecked(m_root->children);
            m_cardToggled = true;
            emit headerCheck(m_root->checked);
        }
        // The header box's handler has run by now (direct connection).
        m_cardToggled = false;
        m_partToggled = false;
        // dataChanged names only this index, so the layout announcement is what repaints the card,
        // parts and siblings that changed with it.
        announceLayoutChange();
        emit dataChanged(index, index);
        return true;
    }
    if (role == Qt::DisplayRole) {
        // Any column works. The percentage is stored on the node and copied to each of its
        // children.
        const int percent = value.toInt();
        node->progress = percent;
        for (FInfo *child : node->children)
            child->progress = percent;
        announceLayoutChange();
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

bool MyModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // Only announces the rows to attached views and leaves the node tree unchanged; appendCard is
    // what adds nodes.
    beginInsertRows(parent, row, row + count - 1);
    endInsertRows();
    return true;
}

bool MyModel::removeRows(int row, int count, const QModelIndex &parent)
{
    beginRemoveRows(parent, row, row + count - 1);
    endRemoveRows();
    return true;
}

bool MyModel::insertColumns(int column, int count, const QModelIndex &parent)
{
    beginInsertColumns(parent, column, column + count - 1);
    endInsertColumns();
    return true;
}

bool MyModel::removeColumns(int column, int count, const QModelIndex &parent)
{
    beginRemoveColumns(parent, column, column + count - 1);
    endRemoveColumns();
    return true;
}
