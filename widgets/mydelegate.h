#pragma once

#include <QItemDelegate>

// Paints the progress column of a firmware tree: a line under each row and, on a part
// that may be upgraded, its progress bar labelled with the percentage and the status text.
class MyDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit MyDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The bar's label: "45%", or "45%  Sending" with a status text.
    static QString barText(int percent, const QString &statusText);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Swallows double clicks on the cell.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
