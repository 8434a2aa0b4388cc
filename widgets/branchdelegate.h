#pragma once

#include <QStyledItemDelegate>

// Draws a dark line under the first column of a tree row, reaching across the branch
// area and the other columns, then the item as usual. The first column's tool tip is the
// item's whole text (card names are longer than the column), followed by the model's own
// tool tip when it has one. A check box that may not be changed now (an upgrade runs) is
// drawn held, as a disabled one.
class BranchDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit BranchDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The tool tip of a first-column item; empty for other columns.
    static QString toolTipFor(const QModelIndex &index);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
