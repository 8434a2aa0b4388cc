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
    if (!node || !node->children.isEmpty() || !node->selectable)
        return;

    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(5, 5, -5, -5);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = int(node->progress);
    bar.text = QStringLiteral("%1%").arg(bar.progress);
    bar.textVisible = true;
    bar.state = option.state | QStyle::State_Horizontal;
    myProgressBarStyle style;
    style.drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);

    if (!node->statusText.isEmpty()) {
        painter->save();
        QFont font = painter->font();
        font.setPointSize(9);
        painter->setFont(font);
        painter->setPen(Qt::white);
        const QRect textRect(bar.rect.left(), bar.rect.top(), bar.rect.width() * 3 / 4, bar.rect.height());
        painter->drawText(textRect, Qt::AlignCenter, node->statusText);
        painter->restore();
    }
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
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    return QItemDelegate::editorEvent(event, model, option, index);
}
