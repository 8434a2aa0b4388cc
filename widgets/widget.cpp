#include "widgets/widget.h"

#include "datamodel/controldatamodel.h"
#include "localcontrolserver.h"
#include "markerfile.h"
#include "widgets/filesystemwatcher.h"

#include <QDebug>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

Widget::Widget(const QString &markerFilePath, quint16 controlPort, QWidget *parent)
    : QWidget(parent), m_versionLabel(new QLabel(this)), m_controlServer(new LocalControlServer(this)),
      m_markerWatcher(new FileSystemWatcher(this))
{
    setObjectName(QStringLiteral("Widget"));

    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setText(ControlDataModel::instance()->inforOfConfig.versionLabel());
    m_versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_versionLabel->setStyleSheet(QStringLiteral("color: white;"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_versionLabel);
    layout->addStretch();

    connect(m_controlServer, &LocalControlServer::showRequested, this, &Widget::showFromControlChannel);
    m_controlServer->listen(controlPort);

    // The watcher needs an existing file; a second start then writes into it in place.
    MarkerFile::ensureExists(markerFilePath);
    connect(m_markerWatcher, &FileSystemWatcher::signalFileChange, this, &Widget::showFromMarkerFile);
    m_markerWatcher->addWatchPath(markerFilePath);
}

Widget::~Widget() = default;

QString Widget::versionText() const
{
    return m_versionLabel->text();
}

void Widget::showFromControlChannel()
{
    showNormal();
    raise();
    activateWindow();
}

void Widget::showFromMarkerFile()
{
    show();
}

void Widget::showEvent(QShowEvent *event)
{
    qInfo() << "main window shown";
    QWidget::showEvent(event);
}

void Widget::hideEvent(QHideEvent *event)
{
    // Spontaneous hides (minimising) are the window system's, not ours.
    if (!event->spontaneous())
        qInfo() << "main window hidden";
    QWidget::hideEvent(event);
}
