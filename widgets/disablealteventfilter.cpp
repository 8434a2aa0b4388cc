/*
 * Event filter that returns true for Alt+arrow key presses, dropping them, and hands every other
 * event to QObject's filter.
 */
#include "widgets/disablealteventfilter.h"

#include <QKeyEvent>

bool DisableAltEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Exact match: Alt combined with Shift or Ctrl passes through.
        if (key->modifiers() == Qt::AltModifier) {
            switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
            case Qt::Key_Right:
            case Qt::Key_Down:
                return true;
            default:
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
