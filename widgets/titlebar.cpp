/*
 * Draws a window's title strip and turns mouse input on it into window actions. The four buttons
 * only forward their clicks as signals. Restore and maximise also switch the visible buttons
 * through setButtonType(), and m_buttonType records that state. A press away from the strip's edge
 * starts a drag, and mouseMoveEvent moves the whole window in steps larger than dragStep. A drag
 * that starts on a maximised window first asks the owner, through signalShowNormal, to restore it.
 * A double click toggles maximise and restore and blocks dragging until the button is released.
 */
#include "widgets/titlebar.h"

#include "widgets/resourcefiles.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <cstdlib>

namespace {

// A drag moves the window only once the cursor is more than this far from where the
// last step started, on either axis.
constexpr int dragStep = 15;

// Buttons take no focus, so clicking one never takes keyboard focus away from the window's
// content. The picture is drawn by the style sheet's image property.
QPushButton *makeButton(const QString &objectName, const QString &picture, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton{background: transparent;border: none;image: url(%1);}")
                              .arg(ResourceFiles::imagePath(picture)));
    button->setMinimumSize(34, 34);
    return button;
}

} // namespace

TitleBar::TitleBar(QWidget *parent) : QMenuBar(parent)
{
    // Never hand this bar to a desktop's global menu: that would hide it.
    setNativeMenuBar(false);

    m_iconLabel = new QLabel(this);
    // Zero-sized until setCloseButtonVisible(true) gives it 34 by 34.
    m_iconLabel->setFixedSize(0, 0);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    m_titleLabel->setContextMenuPolicy(Qt::NoContextMenu);
    m_titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->hide();

    m_buttonMin = makeButton(QStringLiteral("ButtonMin"), QStringLiteral("win_min.png"), this);
    m_buttonRestore = makeButton(QStringLiteral("ButtonRestore"), QStringLiteral("win_restore.png"), this);
    m_buttonMax = makeButton(QStringLiteral("ButtonMax"), QStringLiteral("win_max.png"), this);
    m_buttonClose = makeButton(QStringLiteral("ButtonClose"), QStringLiteral("win_close_noraml.png"), this);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_iconLabel);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_buttonMin);
    layout->addWidget(m_buttonRestore);
    layout->addWidget(m_buttonMax);
    layout->addWidget(m_buttonClose);
    layout->setContentsMargins(10, 0, 8, 0);
    layout->setSpacing(0);

    setFixedHeight(30);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);

    const QString style = ResourceFiles::styleSheet(QStringLiteral("titlebar.qss"));
    if (!style.isEmpty()) {
        qDebug().noquote() << style;
        m_titleLabel->setStyleSheet(style);
    }

    connect(m_buttonMin, &QPushButton::clicked, this, &TitleBar::onButtonMinClicked);
    connect(m_buttonRestore, &QPushButton::clicked, this, &TitleBar::onButtonRestoreClicked);
    connect(m_buttonMax, &QPushButton::clicked, this, &TitleBar::onButtonMaxClicked);
    connect(m_buttonClose, &QPushButton::clicked, this, &TitleBar::onButtonCloseClicked);

    // The bar starts in the maximised state: maximise hidden, restore shown.
    setButtonType(MaximisedWindow);
}

void TitleBar::setTitleContent(const QString &text)
{
    m_titleText = text;
    m_titleLabel->setText(text);
    m_titleLabel->show();
}

void TitleBar::setButtonType(int type)
{
    m_buttonType = type;
    switch (type) {
    case NoRestoreOrMax:
        m_buttonRestore->setVisible(false);
        m_buttonMax->setVisible(false);
        break;
    case NormalWindow:
        m_buttonRestore->setVisible(false);
        m_buttonMax->setVisible(true);
        break;
    case MaximisedWindow:
        // With restore switched off, the maximise button keeps whatever visibility it had.
        if (m_restoreSuppressed) {
            m_buttonRestore->setVisible(false);
        } else {
            m_buttonMax->setVisible(false);
            m_buttonRestore->setVisible(true);
        }
        break;
    case CloseOnly:
        m_buttonMin->setVisible(false);
        m_buttonRestore->setVisible(false);
        m_buttonMax->setVisible(false);
        break;
    default:
        break;
    }
}

void TitleBar::setMinButtonVisible(bool visible)
{
    m_buttonMin->setVisible(visible);
}

void TitleBar::setMaxButtonVisible(bool visible)
{
    m_buttonMax->setVisible(visible);
    m_maxSuppressed = !visible;
}

void TitleBar::setRestoreButtonVisible(bool visible)
{
    m_buttonRestore->setVisible(visible);
    // This flag also stops setButtonType(MaximisedWindow) from showing restore, and it stops a
    // drag from restoring a maximised window.
    m_restoreSuppressed = !visible;
}

void TitleBar::setCloseButtonVisible(bool visible)
{
    m_buttonClose->setVisible(visible);
    if (visible)
        m_iconLabel->setFixedSize(34, 34);
}

void TitleBar::setDoubleClickEnabled(bool enabled)
{
    m_doubleClickEnabled = enabled;
}

void TitleBar::onButtonMinClicked()
{
    emit signalButtonMinClicked();
}

void TitleBar::onButtonRestoreClicked()
{
    // The buttons switch before the signal goes out, so a handler that reads buttonType() already
    // sees NormalWindow.
    setButtonType(NormalWindow);
    emit signalButtonRestoreClicked();
}

void TitleBar::onButtonMaxClicked()
{
    setButtonType(MaximisedWindow);
    emit signalButtonMaxClicked();
}

void TitleBar::onButtonCloseClicked()
{
    emit signalButtonCloseClicked();
}

void TitleBar::paintEvent(QPaintEvent *event)
{
    // Draw the widget primitive first so that style-sheet backgrounds show.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();
    QMenuBar::paintEvent(event);
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        return;
    const QPoint p = event->pos();
    // Presses on the outer pixels start no drag. For a width of 800, only x from 3 to 797 with y
    // above 2 count.
    if (p.x() > 2 && p.y() > 2 && p.x() <= width() - 3) {
        m_pressed = true;
        m_dragStart = event->globalPos();
    }
    QMenuBar::mousePressEvent(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::RightButton)
        return;
    if (m_pressed && !m_justDoubleClicked) {
        const QPoint global = event->globalPos();
        const int dx = global.x() - m_dragStart.x();
        const int dy = global.y() - m_dragStart.y();
        // m_dragStart moves only when the window does, so small motions add up. From (100,50), a
        // cursor at (110,60) does nothing, and one at (116,50) moves the window 16 pixels right.
        if (std::abs(dx) <= dragStep && std::abs(dy) <= dragStep)
            return;

        QWidget *target = window();
        const QPoint windowPos = target->pos();
        int newX = windowPos.x() + dx;
        // The owner must have resized the window before signalShowNormal returns; otherwise
        // widthAfter equals widthBefore and the ratio is 1.
        if (m_buttonType == MaximisedWindow && !m_restoreSuppressed) {
            setButtonType(NormalWindow);
            const int widthBefore = target->width();
            emit signalShowNormal();
            const int widthAfter = target->width();
            // Keep the cursor over the same relative spot of the now narrower window.
            const double ratio = widthBefore > 0 ? double(widthAfter) / double(widthBefore) : 1.0;
            // The cursor keeps its relative place in the narrower window. With the window at x 0,
            // a press at 600, and widths 1920 then 960, the ratio is 0.5 and newX = 600 - 0.5 *
            // 600 = 300. That puts the cursor 300 of 960 across, the same 0.3125 as 600 of 1920.
            newX = int(m_dragStart.x() - ratio * (m_dragStart.x() - windowPos.x()));
        }
        const int newY = windowPos.y() + dy;
        m_dragStart = global;
        target->move(newX, newY);
        // The window has already been moved here; the signal only reports the new position.
        emit signalMove(newX, newY);
    }
    QMenuBar::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        return;
    m_pressed = false;
    // Ending the press clears the double-click block, so the next press can drag again.
    m_justDoubleClicked = false;
    QMenuBar::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        return;
    if (!m_doubleClickEnabled)
        return;
    // Going through the slots updates the buttons and emits the same signals a button click would.
    // With NoRestoreOrMax or CloseOnly, a double click changes nothing.
    if (m_buttonType == NormalWindow)
        onButtonMaxClicked();
    else if (m_buttonType == MaximisedWindow)
        onButtonRestoreClicked();
    // Blocks the moves between this double click and the release, so the second press does not
    // drag the window it has just resized.
    m_justDoubleClicked = true;
    QMenuBar::mouseDoubleClickEvent(event);
}
