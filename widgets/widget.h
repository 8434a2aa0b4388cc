#pragma once

#include <QWidget>

class QLabel;
class LocalControlServer;
class FileSystemWatcher;

// The program's main window. It hosts the server side of the local control channel
// and the watch of the marker file, through which a second start brings it forward.
class Widget : public QWidget
{
    Q_OBJECT
public:
    // markerFilePath: the file a second start stamps; controlPort: the local channel.
    explicit Widget(const QString &markerFilePath, quint16 controlPort = 40160, QWidget *parent = nullptr);
    ~Widget() override;

    LocalControlServer *controlServer() const { return m_controlServer; }
    QString versionText() const;

public slots:
    // "show" over the local channel: restore from minimised or hidden and raise.
    void showFromControlChannel();
    // The marker file changed: a plain show.
    void showFromMarkerFile();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *m_versionLabel = nullptr;
    LocalControlServer *m_controlServer = nullptr;
    FileSystemWatcher *m_markerWatcher = nullptr;
};
