#pragma once

#include "datamodel/finfo.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QStringList>

// Item model of a firmware tree: cards under an invisible root, their firmware parts
// below them; columns name, version and progress. Owns the root and every node below
// it. GUI thread only. Columns: name, version, the package's version, progress.
class MyModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column
    {
        NameColumn = 0,
        VersionColumn = 1,
        // The chosen package's version of the part.
        PackageColumn = 2,
        ProgressColumn = 3,
        ColumnCount = 4
    };
    // The Package column's text colour for a part whose package version is older.
    static QColor olderColour();

    explicit MyModel(const QStringList &headers, QObject *parent = nullptr);
    ~MyModel() override;

    FInfo *root() const { return m_root; }
    FInfo *nodeOf(const QModelIndex &index) const;
    // Removes every card (and its parts) from the root.
    void clearCards();
    // Appends a card node below the root; the model takes ownership.
    void appendCard(FInfo *card);
    // Tells the views that the nodes changed in place.
    void announceLayoutChange();

    // Set while a tick of a card (or of a part) is being passed on; the header check box
    // reads them in its handler of headerCheck.
    bool cardToggled() const { return m_cardToggled; }
    bool partToggled() const { return m_partToggled; }
    void setCardToggled(bool v) { m_cardToggled = v; }
    void setPartToggled(bool v) { m_partToggled = v; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Only announce the change; nodes are made and removed through appendCard/clearCards.
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;

signals:
    void modelchange(QModelIndex index);
    // A tick changed the card's (part tick) or the whole tree's (card tick) state.
    void headerCheck(bool state);

private:

    FInfo *m_root;
    QStringList m_headers;
    bool m_cardToggled = false;
    bool m_partToggled = false;
};
