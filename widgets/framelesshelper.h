#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;
class QMouseEvent;

// Moves and resizes a frameless window with the mouse: a left-button drag inside the
// drag area moves it, a drag that starts within the border width of an edge resizes it
// (never below its minimum nor above its maximum size, and not while maximised).
// Watches the window's events and those of its children; GUI thread only.
class FramelessHelper : public QObject
{
    Q_OBJECT
public:
    explicit FramelessHelper(QWidget *window, int borderWidth = 5);

    // Where a press starts a move, in window coordinates (the title row).
    void setDragArea(const QRect &area) { m_dragArea = area; }
    int borderWidth() const { return m_border; }
    // The edges (Qt::Edges) a window-relative point lies on.
    Qt::Edges edgesAt(const QPoint &pos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool press(QMouseEvent *event);
    bool move(QMouseEvent *event);
    void updateCursor(const QPoint &windowPos);
    bool resizable() const;

    QWidget *m_window;
    int m_border;
    QRect m_dragArea;
    bool m_moving = false;
    Qt::Edges m_resizing;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
};
