#pragma once

#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// Server side of the local control channel: a second start of the program connects to
// 127.0.0.1:40160 and sends "show"; the running instance brings its window to the front
// and answers "ok". Lives in the GUI thread with its owner (the main window).
class LocalControlServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 40160;

    explicit LocalControlServer(QObject *parent = nullptr);
    ~LocalControlServer() override;

    // False (and the warning "loacl tcp server listen 40160 error") when the port is
    // taken; the program then runs without the channel.
    bool listen(quint16 port = defaultPort, const QHostAddress &address = QHostAddress::LocalHost);
    bool isListening() const;
    quint16 serverPort() const;
    // Client sockets currently open, for diagnostics and tests.
    int openClientCount() const;

signals:
    // Emitted for an exact "show" before the reply is written; the window shows itself.
    void showRequested();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
};
