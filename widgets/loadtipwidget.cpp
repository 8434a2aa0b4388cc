#include "widgets/loadtipwidget.h"

#include "common/languagetable.h"
#include "widgets/loaddingthread.h"
#include "widgets/resourcefiles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
// GUI thread only.
int s_angle = 0;
} // namespace

LoadTipWidget::LoadTipWidget(QWidget *parent) : QWidget(parent)
{
    m_picture = QPixmap(ResourceFiles::imagePath(QStringLiteral("loading.png")));

    auto *layout = new QGridLayout(this);
    auto *pictureRow = new QHBoxLayout;
    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(QStringLiteral("loadTipPicture"));
    m_pictureLabel->setFixedSize(40, 40);
    m_pictureLabel->setPixmap(m_picture);
    pictureRow->addWidget(m_pictureLabel);
    layout->addLayout(pictureRow, 1, 0);

    m_textLabel = new QLabel(languageTable().zhLoaddingTip, this);
    m_textLabel->setObjectName(QStringLiteral("loadTipText"));
    m_textLabel->setFixedSize(360, 38);
    m_textLabel->setStyleSheet(QStringLiteral("color:#FFFFFF"));
    m_textLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_textLabel, 2, 0);

    // A QWidget subclass paints a style-sheet background only when asked to; without it
    // the translucent dialog would show through between the labels.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background: #262626"));
    resize(360, 210);

    m_thread = new LoaddingThread(this);
    // Automatic connection: the ticks are emitted on the thread and queued to us.
    connect(m_thread, &LoaddingThread::updateLoadding, this, &LoadTipWidget::slot_updateLoadding);
}

LoadTipWidget::~LoadTipWidget()
{
    // Join the thread while this widget is still whole.
    delete m_thread;
    m_thread = nullptr;
}

void LoadTipWidget::startLoading()
{
    m_thread->startSteps();
}

bool LoadTipWidget::stopLoading()
{
    m_thread->requestStop();
    return true;
}

int LoadTipWidget::angle()
{
    return s_angle;
}

void LoadTipWidget::slot_updateLoadding()
{
    s_angle = s_angle < 360 ? s_angle + 30 : 0;
    if (m_picture.isNull())
        return;

    QPixmap turned(m_picture.size());
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(m_picture.width() / 2.0, m_picture.height() / 2.0);
    painter.rotate(s_angle);
    painter.translate(-m_picture.width() / 2.0, -m_picture.height() / 2.0);
    painter.drawPixmap(0, 0, m_picture);
    painter.end();
    m_pictureLabel->setPixmap(turned);
}
