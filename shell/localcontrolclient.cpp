#include "shell/localcontrolclient.h"

#include <QDebug>
#include <QTcpSocket>

LocalControlClient::Outcome LocalControlClient::requestShow(quint16 port, const QHostAddress &address,
                                                            int connectWait, int replyWait)
{
    Outcome outcome;
    QTcpSocket socket;
    socket.connectToHost(address, port, QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectWait))
        return outcome;

    outcome.connected = true;
    socket.write("show");
    socket.flush();
    socket.waitForReadyRead(replyWait);
    outcome.reply = socket.readAll();
    qInfo().noquote() << "recv: " + QString::fromUtf8(outcome.reply);
    socket.disconnectFromHost();
    return outcome;
}
