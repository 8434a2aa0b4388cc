#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QStringList>

// The self-check page's tree: card nodes under an invisible root, one row per measured
// value under each card, three columns (label, value, state). Abnormal items are painted
// red, items of a run that did not bring every value amber. Items are neither selectable
// nor editable. GUI thread only.
class EquipmentSelfTestDataModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // One node of the tree; a node owns its children.
    struct Item
    {
        explicit Item(const QString &label = QString(), Item *parent = nullptr);
        ~Item();
        Item(const Item &) = delete;
        Item &operator=(const Item &) = delete;

        // Takes ownership and sets the child's row and parent.
        void append(Item *child);
        // The direct child with this label, or none.
        Item *child(const QString &childLabel) const;

        QString label;
        QString value;
        QString state; // a new item starts with the text of zhNormal
        QList<Item *> children;
        int row = -1;
        Item *parent = nullptr;
        bool abnormal = false;
        // A value the chassis did not report, or a card some of whose values are missing.
        bool incomplete = false;
    };

    explicit EquipmentSelfTestDataModel(const QStringList &headers, QObject *parent = nullptr);
    ~EquipmentSelfTestDataModel() override;

    Item *root() const { return m_root; }
    // Removes every node below the root.
    void clear();
    // The card node with this label, appended when there is none yet.
    Item *cardNode(const QString &label);
    // Appends a card node even when one with the same label exists.
    Item *appendCardNode(const QString &label);
    // The row with this label under node, appended when there is none yet.
    Item *row(Item *node, const QString &label);
    // Removes every row under node.
    void clearRows(Item *node);
    // Tells the views that an item's texts or colours changed.
    void itemChanged(Item *item);
    // Tells the views that rows were added or changed under existing nodes.
    void announceLayoutChange();
    Item *itemAt(const QModelIndex &index) const;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QModelIndex indexOf(Item *item, int column = 0) const;
    Item *appendChild(Item *parent, const QString &label);

    Item *m_root;
    QStringList m_headers;
};
