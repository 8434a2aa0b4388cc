// The replies of the simulator's adapter socket are read exactly as documented: a line
// that is some other reply must never pass for the one that was asked for.
#include "platform/sim/simadapterprotocol.h"

#include <gtest/gtest.h>

namespace {

TEST(SimAdapterProtocol, PortReplyIsOnePathOrAPathAndItsLink)
{
    struct Case
    {
        const char *line;
        QList<QByteArray> paths; // empty: refused
        const char *reason;      // for a refused line
    };
    const Case cases[] = {
        {"OK /dev/pts/7\n", {"/dev/pts/7"}, ""},
        {"OK /dev/pts/7", {"/dev/pts/7"}, ""},
        {"OK /dev/pts/7 /tmp/kestrel-sim/ttyKestrel0\n", {"/dev/pts/7", "/tmp/kestrel-sim/ttyKestrel0"}, ""},
        {"OK  \n", {}, "not a port reply: OK  "},
        {"OK \n", {}, "not a port reply: OK "},
        {"OK\n", {}, "not a port reply: OK"},
        {"OK /dev/pts/7 /tmp/link /tmp/third\n", {}, "not a port reply: OK /dev/pts/7 /tmp/link /tmp/third"},
        {"OK /dev/pts/7  /tmp/link\n", {}, "not a port reply: OK /dev/pts/7  /tmp/link"},
        {"OK /dev/pts/7 \n", {}, "not a port reply: OK /dev/pts/7 "},
        {"OK  /dev/pts/7\n", {}, "not a port reply: OK  /dev/pts/7"},
        {"OK normal\n", {}, "not a port reply: OK normal"},
        {"OK prepared KST1\n", {}, "not a port reply: OK prepared KST1"},
        {"OK {\"resourceReports\": 0, \"portReports\": 0}\n",
         {},
         "not a port reply: OK {\"resourceReports\": 0, \"portReports\": 0}"},
        {"OK /dev/pts/7\r\n", {}, "not a port reply: OK /dev/pts/7\r"},
        {"OK /dev/pts/7\tx\n", {}, "not a port reply: OK /dev/pts/7\tx"},
        {"ok /dev/pts/7\n", {}, "not a port reply: ok /dev/pts/7"},
        {"ERR no port\n", {}, "no port"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        QList<QByteArray> paths{"untouched"};
        QByteArray reason;
        const bool read = SimAdapterProtocol::parsePortReply(c.line, &paths, &reason);
        EXPECT_EQ(read, !c.paths.isEmpty());
        if (read) {
            EXPECT_EQ(paths, c.paths);
        } else {
            EXPECT_EQ(paths, QList<QByteArray>{"untouched"});
            EXPECT_EQ(reason, QByteArray(c.reason));
        }
    }
    // What the simulator writes is read back as written.
    const QList<QByteArray> written{"/dev/pts/12", "/run/user/1000/kestrel/tty0"};
    QList<QByteArray> read;
    ASSERT_TRUE(SimAdapterProtocol::parsePortReply(SimAdapterProtocol::portReply(written), &read));
    EXPECT_EQ(read, written);
}

} // namespace
