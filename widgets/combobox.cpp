#include "widgets/combobox.h"

#include <QWheelEvent>

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void ComboBox::wheelEvent(QWheelEvent *event)
{
    // Handed on to the page, which does not scroll either.
    event->ignore();
}
