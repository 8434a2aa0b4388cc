#include "shell/localcontrolserver.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
const QByteArray showRequest = QByteArrayLiteral("show");
const QByteArray okReply = QByteArrayLiteral("ok");
constexpr int replyWriteWaitMs = 3000;
// A client that has not asked within this time is dropped.
constexpr int requestWaitMs = 3000;
const char *const pendingProperty = "kestrelPendingRequest";
} // namespace

LocalControlServer::LocalControlServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalControlServer::onNewConnection);
}

LocalControlServer::~LocalControlServer() = default;

bool LocalControlServer::listen(quint16 port, const QHostAddress &address)
{
    if (!m_server->listen(address, port)) {
        qWarning() << "loacl tcp server listen 40160 error";
        return false;
    }
    return true;
}

bool LocalControlServer::isListening() const
{
    return m_server->isListening();
}

quint16 LocalControlServer::serverPort() const
{
    return m_server->serverPort();
}

int LocalControlServer::openClientCount() const
{
    return m_server->findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly).size();
}

void LocalControlServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Pending sockets are children of the server. Each one is freed as soon as its
        // peer goes away, so a local process cannot pile up open sockets.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Silent clients go too; the timer is the socket's child and ends with it.
        auto *silence = new QTimer(socket);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, socket, [socket] {
            qDebug() << "local tcp server: client silent, closed";
            socket->abort();
            socket->deleteLater();
        });
        silence->start(requestWaitMs);
    }
}

void LocalControlServer::onReadyRead(QTcpSocket *socket)
{
    const QByteArray data = socket->property(pendingProperty).toByteArray() + socket->readAll();
    const QString text = QString::fromUtf8(data);
    qDebug().noquote() << "local tcp server recv: " + text;
    if (data != showRequest) {
        if (showRequest.startsWith(data)) {
            // The request may arrive in pieces.
            socket->setProperty(pendingProperty, data);
            return;
        }
        // Anything else is no client of ours.
        socket->abort();
        socket->deleteLater();
        return;
    }

    emit showRequested();
    socket->write(okReply);
    socket->flush();
    socket->waitForBytesWritten(replyWriteWaitMs);
    qInfo() << "local server write finished!";
    // Answered: close our end; the socket is freed once the disconnect completes.
    socket->disconnectFromHost();
}
