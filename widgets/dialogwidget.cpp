/*
 * Builds a frameless, application-modal dialog from a title bar, a centre area and a button strip
 * stacked top to bottom, styled from dialog.qss. setContentWidget and setButtons adjust the layout
 * before it is shown; runModal or showModeless then shows it. Each button slot emits its signal,
 * stores the answer and closes, and closeEvent marks the dialog closed, so runModal returns the
 * answer the last slot stored.
 */
#include "widgets/dialogwidget.h"

#include "common/languagetable.h"
#include "widgets/resourcefiles.h"
#include "widgets/titlebar.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DialogWidget::DialogWidget(QWidget *parent) : QDialog(parent)
{
    // When the sheet is empty the dialog gets no style sheet of its own (see below), but the
    // fillers receive it either way.
    const QString style = ResourceFiles::styleSheet(QStringLiteral("dialog.qss"));

    m_titleBar = new TitleBar(this);
    m_titleBar->setObjectName(QStringLiteral("dialogTitle"));
    m_titleBar->setMinimumHeight(35);
    m_titleBar->setMaximumHeight(35);
    m_titleBar->setContextMenuPolicy(Qt::NoContextMenu);
    m_titleBar->setMinButtonVisible(false);
    m_titleBar->setMaxButtonVisible(false);
    m_titleBar->setRestoreButtonVisible(false);
    // Every title bar button starts hidden; showCloseButton brings back only the close button.
    m_titleBar->setCloseButtonVisible(false);
    m_titleBar->setDoubleClickEnabled(false);

    m_centerWidget = new QWidget(this);
    m_centerWidget->setObjectName(QStringLiteral("dialogCenter"));
    m_centerLayout = new QVBoxLayout(m_centerWidget);
    m_centerLayout->setContentsMargins(0, 0, 0, 0);
    m_tipLabel = new QLabel(languageTable().zhTip, m_centerWidget);
    m_tipLabel->setObjectName(QStringLiteral("dialogTipLabel"));
    m_tipLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tipLabel->setContentsMargins(10, 15, 10, 15);
    m_centerLayout->addWidget(m_tipLabel);

    m_bottomWidget = new QWidget(this);
    m_bottomWidget->setObjectName(QStringLiteral("dialogBottom"));
    m_bottomWidget->setMaximumHeight(46);
    auto *bottomLayout = new QHBoxLayout(m_bottomWidget);
    bottomLayout->setSpacing(10);
    bottomLayout->setContentsMargins(28, 8, 20, 8);
    // Fillers are expanding empty labels that push the buttons to the right, and are kept 2 px
    // high.
    auto makeFiller = [&] {
        auto *filler = new QLabel(m_bottomWidget);
        filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        filler->setMaximumHeight(2);
        filler->setStyleSheet(style);
        return filler;
    };
    m_filler1 = makeFiller();
    m_filler2 = makeFiller();
    m_acceptButton = new QPushButton(m_bottomWidget);
    m_acceptButton->setObjectName(QStringLiteral("dialogAcceptBtn"));
    m_rejectButton = new QPushButton(m_bottomWidget);
    m_rejectButton->setObjectName(QStringLiteral("dialogRejectBtn"));
    m_cancelButton = new QPushButton(m_bottomWidget);
    m_cancelButton->setObjectName(QStringLiteral("dialogCancelBtn"));
    // Set here and again on each LanguageChange in changeEvent.
    setButtonTexts();
    bottomLayout->addWidget(m_filler1);
    bottomLayout->addWidget(m_filler2);
    bottomLayout->addWidget(m_acceptButton);
    bottomLayout->addWidget(m_rejectButton);
    bottomLayout->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_centerWidget);
    layout->addWidget(m_bottomWidget);

    setObjectName(QStringLiteral("dialogWidget"));
    setMinimumSize(320, 170);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::CoverWindow);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::NoContextMenu);

    setTitle(languageTable().zhTip);
    // Until setButtons runs, all three buttons show and only the second filler takes space.
    m_filler1->hide();
    if (!style.isEmpty())
        setStyleSheet(style);

    connect(m_acceptButton, &QPushButton::clicked, this, &DialogWidget::slotAccept);
    connect(m_rejectButton, &QPushButton::clicked, this, &DialogWidget::slotReject);
    connect(m_cancelButton, &QPushButton::clicked, this, &DialogWidget::slotCancel);
    connect(m_titleBar, &TitleBar::signalButtonCloseClicked, this, &DialogWidget::slotButtonCloseClicked);
}

void DialogWidget::setTitle(const QString &text)
{
    m_titleBar->setTitleContent(text);
}

void DialogWidget::setContentWidget(QWidget *content)
{
    // The tip label is hidden, not removed, so the content sits below an invisible widget.
    m_tipLabel->hide();
    m_centerLayout->addWidget(content);
    m_centerLayout->setContentsMargins(1, 0, 1, 0);
}

void DialogWidget::setButtons(int buttons)
{
    auto show = [this](bool accept, bool reject, bool cancel) {
        m_acceptButton->setVisible(accept);
        m_rejectButton->setVisible(reject);
        m_cancelButton->setVisible(cancel);
    };
    auto fillers = [this](bool first, bool second) {
        m_filler1->setVisible(first);
        m_filler2->setVisible(second);
    };

    // Only exact codes match: 0x4004 shows accept and cancel with the first filler; an unlisted
    // code such as 0x0001 changes nothing.
    switch (buttons) {
    case 0:
        show(false, false, false);
        // No other case restores this height, so the strip stays collapsed after a call with 0.
        m_bottomWidget->setMaximumHeight(0);
        fillers(true, false);
        break;
    case AcceptButton:
        show(true, false, false);
        fillers(true, false);
        break;
    case AcceptButton | CancelButton:
        show(true, false, true);
        fillers(true, false);
        break;
    // This case and the reject-only case set only the first filler, and reject plus cancel sets
    // neither, so the second filler keeps its earlier state.
    case AcceptButton | RejectButton:
        show(true, true, false);
        m_filler1->setVisible(true);
        break;
    case CancelButton:
        show(false, false, true);
        fillers(true, false);
        break;
    case RejectButton:
        show(false, true, false);
        m_filler1->setVisible(true);
        break;
    case RejectButton | CancelButton:
        show(false, true, true);
        break;
    default:
        break;
    }
}

void DialogWidget::showCloseButton()
{
    m_titleBar->setCloseButtonVisible(true);
}

int DialogWidget::runModal()
{
    // Reset before exec, so the previous run's answer and closed flag do not carry over.
    m_closed = false;
    m_answer = Cancelled;
    exec();
    return m_answer;
}

void DialogWidget::showModeless()
{
    m_closed = false;
    show();
}

void DialogWidget::slotAccept()
{
    // The signal goes out before m_answer is set, so a handler that reads answer() sees the
    // previous value.
    emit signalAccept();
    m_answer = Accepted;
    close();
}

void DialogWidget::slotReject()
{
    emit signalReject();
    m_answer = Rejected;
    close();
}

void DialogWidget::slotCancel()
{
    emit signalCancel();
    m_answer = Cancelled;
    close();
}

void DialogWidget::slotButtonCloseClicked()
{
    // The close button counts as cancel: signalCancel is emitted and the answer is 2.
    slotCancel();
}

void DialogWidget::closeEvent(QCloseEvent *event)
{
    // Set by every close() from the slots and by a close request from the window manager.
    m_closed = true;
    QDialog::closeEvent(event);
}

void DialogWidget::changeEvent(QEvent *event)
{
    // Only the button texts follow a language change; the title and tip keep what they were given.
    if (event->type() == QEvent::LanguageChange)
        setButtonTexts();
    QDialog::changeEvent(event);
}

void DialogWidget::setButtonTexts()
{
    m_acceptButton->setText(languageTable().zhFixAct);
    m_rejectButton->setText(languageTable().zhRefuseAct);
    m_cancelButton->setText(languageTable().zhCancelAct);
}
