/*
 * Lets a frameless window be moved and resized with the left mouse button by filtering the
 * window's own mouse events. A press records the global press point and the window's geometry, and
 * decides whether this is a resize (near an edge) or a move (inside the drag area). Each later
 * move applies the mouse's offset from that press point to the saved geometry. A release, or a
 * move with no button held, clears the state. Hover moves only update the resize cursor.
 */
#include "widgets/framelesshelper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

FramelessHelper::FramelessHelper(QWidget *window, int borderWidth)
    : QObject(window), m_window(window), m_border(borderWidth)
{
    // Without tracking, move events arrive only while a button is held, and the cursor could not
    // change on hover.
    m_window->setMouseTracking(true);
    // The window is the helper's parent, so the filter lives exactly as long as the window.
    m_window->installEventFilter(this);
}

bool FramelessHelper::resizable() const
{
    // A fixed-size window (minimum equal to maximum) or a maximised one is never resized.
    return !m_window->isMaximized() && m_window->minimumSize() != m_window->maximumSize();
}

Qt::Edges FramelessHelper::edgesAt(const QPoint &pos) const
{
    Qt::Edges edges;
    const QRect r = m_window->rect();
    if (!r.contains(pos))
        return edges;
    // With border 5 and width 400, x below 5 is the left edge and x from 395 on is the right. A
    // corner point gets two edges.
    if (pos.x() < m_border)
        edges |= Qt::LeftEdge;
    if (pos.x() >= r.width() - m_border)
        edges |= Qt::RightEdge;
    if (pos.y() < m_border)
        edges |= Qt::TopEdge;
    if (pos.y() >= r.height() - m_border)
        edges |= Qt::BottomEdge;
    return edges;
}

void FramelessHelper::updateCursor(const QPoint &windowPos)
{
    const Qt::Edges e = resizable() ? edgesAt(windowPos) : Qt::Edges();
    // Top-left and bottom-right share the same diagonal cursor, and so do the other two corners.
    if ((e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge))
        m_window->setCursor(Qt::SizeFDiagCursor);
    else if ((e & Qt::RightEdge && e & Qt::TopEdge) || (e & Qt::LeftEdge && e & Qt::BottomEdge))
        m_window->setCursor(Qt::SizeBDiagCursor);
    else if (e & (Qt::LeftEdge | Qt::RightEdge))
        m_window->setCursor(Qt::SizeHorCursor);
    else if (e & (Qt::TopEdge | Qt::BottomEdge))
        m_window->setCursor(Qt::SizeVerCursor);
    else
        m_window->unsetCursor();
}

bool FramelessHelper::press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const QPoint pos = m_window->mapFromGlobal(event->globalPos());
    // Every move computes from this start point and geometry rather than adding up small steps, so
    // rounding never drifts.
    m_pressGlobal = event->globalPos();
    m_startGeometry = m_window->geometry();
    m_resizing = resizable() ? edgesAt(pos) : Qt::Edges();
    // A press that is both on an edge and in the drag area resizes. A true result consumes the
    // press.
    m_moving = !m_resizing && m_dragArea.contains(pos) && !m_window->isMaximized();
    return m_resizing || m_moving;
}

bool FramelessHelper::move(QMouseEvent *event)
{
    // No left button means hovering, which also clears state left over if a release was missed.
    if (!(event->buttons() & Qt::LeftButton)) {
        m_moving = false;
        m_resizing = Qt::Edges();
        updateCursor(m_window->mapFromGlobal(event->globalPos()));
        return false;
    }
    const QPoint delta = event->globalPos() - m_pressGlobal;
    if (m_moving) {
        m_window->move(m_startGeometry.topLeft() + delta);
        return true;
    }
    if (!m_resizing)
        return false;
    QRect g = m_startGeometry;
    const QSize minSize = m_window->minimumSize();
    const QSize maxSize = m_window->maximumSize();
    if (m_resizing & Qt::LeftEdge)
        g.setLeft(qBound(g.right() - maxSize.width() + 1, g.left() + delta.x(), g.right() - minSize.width() + 1));
    if (m_resizing & Qt::RightEdge)
        g.setWidth(qBound(minSize.width(), g.width() + delta.x(), maxSize.width()));
    if (m_resizing & Qt::TopEdge)
        g.setTop(qBound(g.bottom() - maxSize.height() + 1, g.top() + delta.y(), g.bottom() - minSize.height() + 1));
    if (m_resizing & Qt::BottomEdge)
        g.setHeight(qBound(minSize.height(), g.height() + delta.y(), maxSize.height()));
    m_window->setGeometry(g);
    return true;
}

bool FramelessHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return press(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return move(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        m_moving = false;
        m_resizing = Qt::Edges();
        // Not consumed, so the window still receives the release.
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}
