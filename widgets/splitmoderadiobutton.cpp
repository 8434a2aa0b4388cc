/*
 * Places one split-mode choice by hand, with no layout: the radio on the left and the mode's
 * picture to its right. The picture's pixmap follows the widget's enabled state, and a left click
 * on the picture is passed on to the radio.
 */
#include "widgets/splitmoderadiobutton.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>

namespace {

constexpr int PictureWidth = 36;
constexpr int PictureHeight = 26;
constexpr int RadioWidth = 56;

} // namespace

SplitModeRadioButton::SplitModeRadioButton(int code, const QString &text, const QString &picture,
                                           QWidget *parent)
    : QWidget(parent), m_code(code), m_picturePath(picture)
{
    m_radio = new QRadioButton(text, this);
    m_radio->setObjectName(QStringLiteral("splitRadio%1").arg(code));
    // Fixed geometry: the radio spans x 0 to 55 and the picture starts at x 56 and is 36 by 26, so
    // the whole widget is 56 + 36 = 92 by 40.
    m_radio->setGeometry(0, 8, RadioWidth, 24);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("splitPicture%1").arg(code));
    m_picture->setGeometry(RadioWidth, 7, PictureWidth, PictureHeight);
    m_picture->setAlignment(Qt::AlignCenter);
    setFixedSize(RadioWidth + PictureWidth, 40);
    updatePicture();
}

bool SplitModeRadioButton::isChecked() const
{
    return m_radio->isChecked();
}

void SplitModeRadioButton::mousePressEvent(QMouseEvent *event)
{
    // The picture belongs to the choice: a left click on it is a click on the radio.
    if (event->button() == Qt::LeftButton && isEnabled() && m_picture->geometry().contains(event->pos())) {
        // click() acts as a user click: it checks the radio and emits clicked and toggled, so the
        // page's exclusive group and its handlers react as they would to a direct click.
        m_radio->click();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SplitModeRadioButton::changeEvent(QEvent *event)
{
    // After an enable or disable, the picture is drawn again in QIcon's Normal or Disabled mode.
    if (event->type() == QEvent::EnabledChange)
        updatePicture();
    QWidget::changeEvent(event);
}

void SplitModeRadioButton::updatePicture()
{
    const QIcon icon(m_picturePath);
    m_picture->setPixmap(
        icon.pixmap(QSize(PictureWidth, PictureHeight), isEnabled() ? QIcon::Normal : QIcon::Disabled));
}
