#include "widgets/branchdelegate.h"

#include <QPainter>

BranchDelegate::BranchDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void BranchDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == 0) {
        painter->save();
        painter->setPen(QColor(54, 54, 54));
        const int y = option.rect.bottom();
        painter->drawLine(option.rect.left() - 100, y, option.rect.right() + 500, y);
        painter->restore();
    }
    QStyledItemDelegate::paint(painter, option, index);
}
