/*
 * Paints the progress column of the firmware tree. Every row gets a dark separator line. Only a
 * selectable leaf node, taken from the index's internal pointer as set by the model, also gets a
 * progress bar drawn by myProgressBarStyle.
 */
#include "widgets/mydelegate.h"

#include "widgets/mymodel.h"
#include "widgets/myprogressbarstyle.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionProgressBar>

MyDelegate::MyDelegate(QObject *parent) : QItemDelegate(parent) {}

void MyDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setPen(QColor(54, 54, 54));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();

    const FInfo *node = static_cast<const FInfo *>(index.internalPointer());
    // Card rows (with children) and parts that cannot be selected show only the line.
    if (!node || !node->children.isEmpty() || !node->selectable)
        return;

    QStyleOptionProgressBar bar;
    // The 5-pixel inset on each side is why sizeHint adds 10 to the height.
    bar.rect = option.rect.adjusted(5, 5, -5, -5);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = int(node->progress);
    bar.text = barText(bar.progress, node->statusText);
    bar.textVisible = true;
    bar.state = option.state | QStyle::State_Horizontal;
    // A fresh style object is made per paint, and it draws with no widget.
    myProgressBarStyle style;
    style.drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);
}

QString MyDelegate::barText(int percent, const QString &statusText)
{
    // One text: two drawn over each other could not be read.
    const QString percentText = QStringLiteral("%1%").arg(percent);
    // With 45 and "Sending" this gives "45%  Sending". With an empty status it gives "45%".
    return statusText.isEmpty() ? percentText : percentText + QStringLiteral("  ") + statusText;
}

QSize MyDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QItemDelegate::sizeHint(option, index);
    size.setHeight(size.height() + 10);
    return size;
}

bool MyDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    // Returning true consumes the double click, so the base delegate never handles it.
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    return QItemDelegate::editorEvent(event, model, option, index);
}
