#pragma once

#include <QObject>

// Swallows Alt+arrow key presses (exactly Alt, no other modifier) on the objects it is
// installed on; the output page's radio buttons would otherwise move their selection
// when the operator uses Alt+arrow for the window. Everything else passes. GUI thread.
class DisableAltEventFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override;
};
