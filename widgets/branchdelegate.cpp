/*
 * Draws tree rows and their tool tips: paint lays a grey line under column 0 before the normal
 * item, initStyleOption greys a check box the user cannot change, and helpEvent shows the column-0
 * tip that toolTipFor builds.
 */
#include "widgets/branchdelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

BranchDelegate::BranchDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void BranchDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == 0) {
        painter->save();
        painter->setPen(QColor(54, 54, 54));
        const int y = option.rect.bottom();
        // The line starts 100 px left of the cell, across the branch indentation, and ends 500 px
        // past it, across the later columns.
        painter->drawLine(option.rect.left() - 100, y, option.rect.right() + 500, y);
        painter->restore();
    }
    QStyledItemDelegate::paint(painter, option, index);
}

void BranchDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The text keeps its colour (the model's foreground holds for every state); only the
    // box looks held.
    if ((option->features & QStyleOptionViewItem::HasCheckIndicator) && !(index.flags() & Qt::ItemIsUserCheckable))
        option->state &= ~QStyle::State_Enabled;
}

QString BranchDelegate::toolTipFor(const QModelIndex &index)
{
    if (!index.isValid() || index.column() != 0)
        return QString();
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString own = index.data(Qt::ToolTipRole).toString();
    // Name "A" with own tip "" or "A" gives "A"; own tip "B" gives "A\nB"; an empty name gives
    // just "B".
    if (own.isEmpty() || own == name)
        return name;
    if (name.isEmpty())
        return own;
    return name + QLatin1Char('\n') + own;
}

bool BranchDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && index.column() == 0) {
        const QString tip = toolTipFor(index);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), tip, view ? view->viewport() : nullptr, option.rect);
        // Returning true, even for an empty tip, keeps the base from showing the model's own tip
        // on its own.
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
