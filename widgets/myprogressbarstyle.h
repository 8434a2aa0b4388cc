#pragma once

#include <QProxyStyle>

// The look of the firmware tree's progress bars: a dark translucent groove and a deep
// orange chunk over the left three quarters of the given rectangle, and one white label
// centred on the bar (the delegate puts the percentage and the part's state into it). The
// tree's delegate builds one on the stack and calls drawControl(CE_ProgressBar) with a
// QStyleOptionProgressBar. GUI thread only.
class myProgressBarStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget = nullptr) const override;
};
