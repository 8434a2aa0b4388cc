#include "widgets/msgbox.h"

#include "datamodel/inforofconfig.h"
#include "widgets/resourcefiles.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace {

// The message sits right of the warning mark (40..84) and wraps within the box, in
// both languages: a one-line label cut the longer warnings off mid-sentence.
constexpr int TextLeft = 96;
constexpr int TextRightMargin = 16;
constexpr int TextTop = 42;
constexpr int TextHeight = 72;

const char answerButtonStyle[] =
    "QPushButton{border:1px groove gray;color:rgb(255,255,255);border-radius:15px;border-color: "
    "rgb(255,255,255);}QPushButton:pressed{background-color: rgb(72,52,30);}";

} // namespace

Msgbox::Msgbox(const QString &text, const QString &title, const QString &okText, const QString &cancelText,
               QWidget *companion)
    : QDialog(nullptr), m_companion(companion)
{
    ResourceFiles::init();
    // The English texts are longer: a wider box with the message further left.
    const bool english = InforOfConfig::isEnglish(InforOfConfig::languageSetting());
    const int width = english ? 410 : 332;

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QWidget{background-color: rgb(38,38,38);font:15px Microsoft YaHei}"));
    setFixedSize(width, 167);

    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setObjectName(QStringLiteral("msgboxTitle"));
    m_titleLabel->setGeometry(width / 2 - 13, 0, width, 30);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel{font-family:Microsoft YaHei;font:10;color : "
                                               "rgb(255,255,255);background-color: rgb(38,38,38);}"));

    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("msgboxCloseBtn"));
    m_closeButton->setGeometry(width - 30, 5, 20, 20);
    // A cross, as the title bars' close buttons: the bar of icon_clear.png reads as "minimise".
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton{image:url(:/img/Resources/image/win_close_noraml.png);background: "
                       "transparent;border:none;}"
                       "QPushButton:hover{background-color:rgba(255,255,255,0.10);}"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);

    // The style names the picture by a bare file name, which no resource answers to; the
    // button's icon is what actually shows the mark.
    m_warningButton = new QPushButton(this);
    m_warningButton->setObjectName(QStringLiteral("msgboxWarning"));
    m_warningButton->setGeometry(40, 56, 44, 44);
    m_warningButton->setStyleSheet(
        QStringLiteral("QPushButton{image:url(warning.png);background: transparent;border:none;}"));
    m_warningButton->setIcon(QIcon(ResourceFiles::imagePath(QStringLiteral("warning.png"))));
    m_warningButton->setIconSize(QSize(44, 44));
    m_warningButton->setFocusPolicy(Qt::NoFocus);

    m_textLabel = new QLabel(text, this);
    m_textLabel->setObjectName(QStringLiteral("msgboxText"));
    m_textLabel->setGeometry(TextLeft, TextTop, width - TextLeft - TextRightMargin, TextHeight);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textLabel->setStyleSheet(QStringLiteral("QLabel{color : rgb(255,255,255);}"));

    m_okButton = new QPushButton(okText, this);
    m_okButton->setObjectName(QStringLiteral("msgboxOkBtn"));
    m_okButton->setGeometry(english ? 105 : 50, 119, 75, 30);
    m_okButton->setStyleSheet(QString::fromLatin1(answerButtonStyle));

    m_cancelButton = new QPushButton(cancelText, this);
    m_cancelButton->setObjectName(QStringLiteral("msgboxCancelBtn"));
    m_cancelButton->setGeometry(english ? 240 : 210, 119, 75, 30);
    m_cancelButton->setStyleSheet(QString::fromLatin1(answerButtonStyle));

    connect(m_okButton, SIGNAL(clicked()), this, SLOT(okBtn_press()));
    connect(m_cancelButton, SIGNAL(clicked()), this, SLOT(cancleBtn_press()));
    connect(m_closeButton, SIGNAL(clicked()), this, SLOT(closeBtn_press()));
}

void Msgbox::centreOver(QWidget *window)
{
    m_anchor = window;
}

void Msgbox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Over the window the operator was using; a hidden window (quit from the tray) leaves
    // the box in the middle of the screen the cursor is on.
    if (m_anchor && m_anchor->isVisible()) {
        move(m_anchor->frameGeometry().center() - rect().center());
    } else if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos())) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void Msgbox::okBtn_press()
{
    if (m_companion)
        m_companion->close();
    accept();
}

void Msgbox::cancleBtn_press()
{
    hide();
}

void Msgbox::closeBtn_press()
{
    hide();
}

void Msgbox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->pos();
        m_dragging = true;
    }
    QDialog::mousePressEvent(event);
}

void Msgbox::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - m_pressPos);
    QDialog::mouseMoveEvent(event);
}

void Msgbox::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
