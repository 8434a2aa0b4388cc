#include "localcontrolserver.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
const QByteArray showRequest = QByteArrayLiteral("show");
const QByteArray okReply = QByteArrayLiteral("ok");
constexpr int replyWriteWaitMs = 3000;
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
    }
}

void LocalControlServer::onReadyRead(QTcpSocket *socket)
{
    const QByteArray data = socket->readAll();
    const QString text = QString::fromUtf8(data);
    qDebug().noquote() << "local tcp server recv: " + text;
    if (data != showRequest)
        return;

    emit showRequested();
    socket->write(okReply);
    socket->flush();
    socket->waitForBytesWritten(replyWriteWaitMs);
    qInfo() << "local server write finished!";
    // Answered: close our end; the socket is freed once the disconnect completes.
    socket->disconnectFromHost();
}
