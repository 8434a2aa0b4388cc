#pragma once

#include <QStyledItemDelegate>

// Draws a dark line under the first column of a tree row, reaching across the branch
// area and the other columns, then the item as usual.
class BranchDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit BranchDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
