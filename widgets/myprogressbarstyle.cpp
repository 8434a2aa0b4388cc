#include "widgets/myprogressbarstyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <qdrawutil.h>

namespace {

// A deep orange: the white label over it keeps a contrast of 4.9:1 (WCAG AA asks 4.5:1
// for text), and over the groove on the tree's dark background one of 10.9:1.
const QColor chunkColour(192, 76, 0);
const QColor grooveColour(98, 98, 98, 98);

// Roundness relative to the rectangle's size, so every bar gets corners of about the
// same few pixels whatever its size.
void fillRounded(QPainter *painter, const QRect &r, const QBrush &brush)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawRoundedRect(r, 1100 / r.width(), 1100 / r.height(), Qt::RelativeSize);
    painter->restore();
}

// Three quarters of the bar: the rest of the cell is left for the status text.
int usedWidth(int width)
{
    return int(0.75 * width);
}

} // namespace

void myProgressBarStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                       QPainter *painter, const QWidget *widget) const
{
    if (element == PE_IndicatorProgressChunk) {
        const QRect r = option->rect;
        const QRect chunk(r.left(), r.top() + 2, r.width(), r.height() - 5);
        QLinearGradient gradient(chunk.topLeft(), chunk.bottomRight());
        gradient.setColorAt(0, chunkColour);
        gradient.setColorAt(0.5, chunkColour);
        gradient.setColorAt(1, chunkColour);
        fillRounded(painter, chunk, gradient);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void myProgressBarStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
    switch (element) {
    case CE_ProgressBar: {
        if (!bar)
            break;
        const QRect r = option->rect;
        fillRounded(painter, QRect(r.left(), r.top() + 2, usedWidth(r.width()), r.height() - 5),
                    grooveColour);
        QStyleOptionProgressBar copy(*bar);
        drawControl(CE_ProgressBarContents, &copy, painter, widget);
        if (bar->textVisible) {
            copy.rect = subElementRect(SE_ProgressBarLabel, bar, widget);
            drawControl(CE_ProgressBarLabel, &copy, painter, widget);
        }
        return;
    }
    case CE_ProgressBarGroove:
        if (option->rect.isValid())
            qDrawShadePanel(painter, option->rect, option->palette, true, 1,
                            &option->palette.brush(QPalette::Window));
        return;
    case CE_ProgressBarContents: {
        if (!bar)
            break;
        QStyleOptionProgressBar chunk(*bar);
        if (bar->orientation == Qt::Horizontal) {
            const int width =
                bar->maximum != 0 ? usedWidth(bar->rect.width()) * bar->progress / bar->maximum : 0;
            chunk.rect.setWidth(width);
        }
        drawPrimitive(PE_IndicatorProgressChunk, &chunk, painter, widget);
        return;
    }
    case CE_ProgressBarLabel: {
        if (!bar)
            break;
        QPalette palette = bar->palette;
        palette.setColor(QPalette::All, QPalette::WindowText, QColor(0xff, 0xff, 0xff));
        palette.setColor(QPalette::All, QPalette::Text, QColor(0xff, 0xff, 0xff));
        // One text (the percentage and what the part is doing), centred on the bar; always
        // drawn as enabled, so it stays white whatever the view's state.
        painter->save();
        QFont font = painter->font();
        font.setPointSize(9);
        painter->setFont(font);
        // The option's rectangle is the label's box already (CE_ProgressBar passes it).
        drawItemText(painter, bar->rect, Qt::AlignCenter, palette, true, bar->text, QPalette::WindowText);
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QRect myProgressBarStyle::subElementRect(SubElement element, const QStyleOption *option,
                                         const QWidget *widget) const
{
    // Without a widget the option's rectangle stands for it.
    const QRect area = widget ? widget->rect() : option->rect;
    switch (element) {
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
        return area;
    case SE_ProgressBarLabel: {
        const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
        if (bar && bar->orientation == Qt::Vertical)
            return QRect(0, int(0.4 * area.height()), area.width(), int(0.2 * area.height()));
        // The bar itself: the used three quarters, where the chunk and groove are.
        return QRect(option->rect.left(), option->rect.top(), usedWidth(option->rect.width()),
                     option->rect.height());
    }
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}
