/*
 * Keeps the box's value inside its own clamps.
 */
#include "widgets/spinbox.h"

#include <QContextMenuEvent>

SpinBox::SpinBox(QWidget *parent) : QSpinBox(parent)
{
    setRange(0, 999999);
}

void SpinBox::applyClamps()
{
    if (value() > m_upper)
        setValue(m_upper);
    else if (value() < m_lower)
        setValue(m_lower);
}

void SpinBox::contextMenuEvent(QContextMenuEvent *event)
{
    event->ignore();
}

void SpinBox::mouseDoubleClickEvent(QMouseEvent *) {}

void SpinBox::mouseMoveEvent(QMouseEvent *) {}

void SpinBox::focusOutEvent(QFocusEvent *event)
{
    QSpinBox::focusOutEvent(event);
    // The base handler turns the typed text into value() first, so a typed 123456 becomes 99999
    // under the default upper clamp.
    applyClamps();
}
