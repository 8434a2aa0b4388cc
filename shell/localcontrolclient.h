#pragma once

#include <QByteArray>
#include <QHostAddress>

// Client side of the local control channel, used by a second start of the program to
// ask the running instance to show its window.
class LocalControlClient
{
public:
    struct Outcome
    {
        bool connected = false;
        QByteArray reply; // what arrived within the reply wait; empty when nothing did
    };

    static constexpr int connectWaitMs = 30000;
    static constexpr int replyWaitMs = 3000;

    // Connects, writes "show", waits for the reply and logs "recv: " with it. Blocks
    // the calling thread for at most connectWait + replyWait.
    static Outcome requestShow(quint16 port = 40160, const QHostAddress &address = QHostAddress::LocalHost,
                               int connectWait = connectWaitMs, int replyWait = replyWaitMs);
};
