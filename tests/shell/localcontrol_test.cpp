// The local control channel: a second start asks the running instance to show itself.
#include "shell/localcontrolclient.h"
#include "shell/localcontrolserver.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

namespace {

// Drives a LocalControlServer on a free loopback port through plain QTcpSocket clients and through
// LocalControlClient. Only the exact four bytes show may earn the reply ok and one showRequested
// signal. Every client socket must be closed by the server and released, whatever it sent, and a
// port already taken must be refused. The fixture's server lives for one test, and all waiting
// goes through QTest::qWaitFor, which spins the event loop so that the server on this same thread
// can accept, read and answer. For the same reason the blocking client runs on a std::async
// thread.
class LocalControlTest : public ::testing::Test
{
protected:
    // Port 0 lets the system pick a free port, and serverPort() then reports it, so every test
    // reads the port instead of fixing one.
    void SetUp() override { ASSERT_TRUE(server.listen(0)) << "no free loopback port"; }

    // Sends raw bytes from a plain client and returns what came back within waitMs,
    // while the test's event loop keeps the server running.
    QByteArray exchange(const QByteArray &request, int waitMs)
    {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // The sentinel text matches neither ok nor an empty reply, so a failed connection fails
        // the caller's check instead of passing as silence.
        if (!QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 3000))
            return "<not connected>";
        client.write(request);
        client.flush();
        QByteArray reply;
        (void)QTest::qWaitFor(
            [&] {
                // Collects whatever has arrived and stops at the first non-empty read, so the wait
                // ends early on an answer and runs the full waitMs when none comes.
                reply += client.readAll();
                return !reply.isEmpty();
            },
            waitMs);
        client.disconnectFromHost();
        return reply;
    }

    LocalControlServer server;
};

TEST_F(LocalControlTest, ExactShowIsAnsweredOkAndAnnounced)
{
    QSignalSpy shown(&server, &LocalControlServer::showRequested);
    EXPECT_EQ(exchange("show", 3000), QByteArray("ok"));
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(LocalControlTest, AnythingButExactShowGetsNoReply)
{
    QSignalSpy shown(&server, &LocalControlServer::showRequested);
    for (const QByteArray &request : {QByteArray("SHOW"), QByteArray("show\n"), QByteArray("showshow"),
                                      QByteArray("sho"), QByteArray(" show")}) {
        // A 300 ms wait is enough to show silence here; each request differs from show by case, a
        // trailing newline, repetition, truncation or a leading space.
        EXPECT_EQ(exchange(request, 300), QByteArray()) << request.constData();
    }
    EXPECT_EQ(shown.count(), 0);
}

TEST_F(LocalControlTest, ClientSocketsAreFreedAfterAnswerOrDisconnect)
{
    // One answered client and one refused client first, then twenty that connect and leave without
    // a word; openClientCount() must fall back to zero for all of them.
    exchange("show", 3000);
    exchange("nonsense", 200);
    for (int i = 0; i < 20; ++i) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 3000));
        client.disconnectFromHost();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.openClientCount() == 0; }, 3000))
        << server.openClientCount() << " client sockets still open";
}

TEST_F(LocalControlTest, AnsweredClientIsClosedByServer)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 3000));
    client.write("show");
    // The server closes the connection after answering, so waiting for UnconnectedState alone is
    // enough; the two reply bytes are still read from the socket's buffer afterwards.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(client.readAll(), QByteArray("ok"));
}

// A client that sends anything else, or nothing at all, is closed by the server.
TEST_F(LocalControlTest, StrayAndSilentClientsAreClosedByServer)
{
    const struct
    {
        QByteArray request;
        int closedWithinMs;
    } cases[] = {{"GET / HTTP/1.0\r\n", 1000}, {"showshow", 1000}, {"", 5000}, {"sho", 5000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request.constData());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 3000));
        if (!c.request.isEmpty())
            client.write(c.request);
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; },
                                    c.closedWithinMs));
        // None of these clients may receive a single byte before being closed.
        EXPECT_TRUE(client.readAll().isEmpty());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.openClientCount() == 0; }, 3000));
}

TEST_F(LocalControlTest, BusyPortIsRefused)
{
    LocalControlServer second;
    // The fixture's server still holds this port, so the second listen fails and leaves the second
    // server not listening.
    EXPECT_FALSE(second.listen(server.serverPort()));
    EXPECT_FALSE(second.isListening());
}

TEST_F(LocalControlTest, ClientGetsOkFromRunningServer)
{
    // The client blocks, so it runs on its own thread while this one serves.
    const quint16 port = server.serverPort();
    // requestShow blocks its own thread, while this thread keeps spinning the event loop through
    // qWaitFor so that the server can answer it.
    auto pending = std::async(std::launch::async, [port] { return LocalControlClient::requestShow(port); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 10000));
    const LocalControlClient::Outcome outcome = pending.get();
    EXPECT_TRUE(outcome.connected);
    EXPECT_EQ(outcome.reply, QByteArray("ok"));
}

TEST(LocalControlClientTest, NoServerMeansNotConnected)
{
    // Take a free port, then release it so that nothing listens there.
    quint16 port = 0;
    {
        // The probe is destroyed at the end of the block, freeing the port so that nothing listens
        // there; the 2000 ms passed to requestShow bounds its wait.
        LocalControlServer probe;
        ASSERT_TRUE(probe.listen(0));
        port = probe.serverPort();
    }
    const LocalControlClient::Outcome outcome =
        LocalControlClient::requestShow(port, QHostAddress::LocalHost, 2000);
    EXPECT_FALSE(outcome.connected);
    EXPECT_TRUE(outcome.reply.isEmpty());
}

} // namespace
