/*
 * Tests how PortCandidates picks serial ports to try. numberOf takes the trailing digits of a
 * name, and select joins system ports whose description is listed with ports given explicitly,
 * sorted by name text. list and fromPaths drop listed paths that do not exist, and canOpen and
 * firstOpenable try real opens. The Pty class provides openable pseudo-terminals for the open
 * tests.
 */
#include "systemcomm/portcandidates.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using SystemPort = PortCandidates::SystemPort;

// Keeps only the names, in order, so results compare as string lists.
QStringList names(const QList<PortCandidate> &candidates)
{
    QStringList out;
    for (const PortCandidate &c : candidates)
        out.append(c.name);
    return out;
}

TEST(PortCandidatesTest, NumberIsTheTrailingDigits)
{
    // Only digits after the last non-digit count ("usb-2-1.3:1" gives 1), and leading zeros drop.
    // A name not ending in digits gives 0, and so does a run too long for an int.
    const struct
    {
        const char *name;
        int number;
    } cases[] = {
        {"COM7", 7},           {"COM10", 10}, {"ttyUSB7", 7}, {"/dev/pts/12", 12},
        {"/dev/ttyS0", 0},     {"ttyACM", 0}, {"COM", 0},     {"", 0},
        {"port3a", 0},         {"12", 12},    {"COM007", 7},  {"usb-2-1.3:1", 1},
        {"COM99999999999", 0}, // too long for an int
    };
    for (const auto &c : cases)
        EXPECT_EQ(PortCandidates::numberOf(QString::fromUtf8(c.name)), c.number) << c.name;
}

TEST(PortCandidatesTest, SelectsByDescriptionAndByListedPath)
{
    // Of these, only ttyUSB3 and ttyUSB10 carry a default description. The expected order puts
    // ttyUSB10 first, so the sort is by text, not by port number.
    const QList<SystemPort> system = {
        {"ttyUSB3", "/dev/ttyUSB3", "USB Serial Port"},
        {"ttyUSB10", "/dev/ttyUSB10", "FT232R USB UART"},
        {"ttyS0", "/dev/ttyS0", ""},
        {"ttyACM0", "/dev/ttyACM0", "Some Modem"},
    };
    const QStringList descriptions = PortCandidates::defaultDescriptions();

    // Listed entries are trimmed, bare names get "/dev/" in front, blank entries drop, and a port
    // that is both described and listed appears once.
    const struct
    {
        const char *title;
        QStringList explicitPorts;
        QStringList expected;
    } cases[] = {
        {"descriptions only, in text order", {}, {"/dev/ttyUSB10", "/dev/ttyUSB3"}},
        {"a listed pty joins", {"/dev/pts/12"}, {"/dev/pts/12", "/dev/ttyUSB10", "/dev/ttyUSB3"}},
        {"a listed bare name is a device", {"ttyS0"}, {"/dev/ttyS0", "/dev/ttyUSB10", "/dev/ttyUSB3"}},
        {"a port listed and described appears once",
         {"/dev/ttyUSB3", " /dev/ttyUSB3 "},
         {"/dev/ttyUSB10", "/dev/ttyUSB3"}},
        {"empty entries are ignored", {"", "  "}, {"/dev/ttyUSB10", "/dev/ttyUSB3"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(names(PortCandidates::select(system, descriptions, c.explicitPorts)), c.expected)
            << c.title;
    }
}

TEST(PortCandidatesTest, CandidateCarriesDescriptionAndNumber)
{
    const QList<SystemPort> system = {{"ttyACM4", "/dev/ttyACM4", "Some Modem"}};
    // A listed port known to the system keeps its system description even though that description
    // is not in the list. A listed path the system does not know gets an empty one. Text order
    // puts /dev/pts/7 first.
    const QList<PortCandidate> got =
        PortCandidates::select(system, {"USB Serial Port"}, {"/dev/ttyACM4", "/dev/pts/7"});
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].name, "/dev/pts/7");
    EXPECT_EQ(got[0].description, "");
    EXPECT_EQ(got[0].number, 7);
    EXPECT_EQ(got[1].name, "/dev/ttyACM4");
    EXPECT_EQ(got[1].description, "Some Modem"); // known to the system, listed by path
    EXPECT_EQ(got[1].number, 4);
}

TEST(PortCandidatesTest, DescriptionMustMatchExactly)
{
    const QList<SystemPort> system = {{"ttyUSB0", "/dev/ttyUSB0", "USB Serial Port (COM3)"},
                                      {"ttyUSB1", "/dev/ttyUSB1", "usb serial port"}};
    // Extra text or different letter case is not a match, so nothing is selected.
    EXPECT_TRUE(PortCandidates::select(system, PortCandidates::defaultDescriptions(), {}).isEmpty());
}

TEST(PortCandidatesTest, ListedPortsThatDoNotExistAreLeftOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString present = dir.filePath(QStringLiteral("tty-present"));
    // An empty file is enough to count as existing; the missing path is never created.
    QFile(present).open(QIODevice::WriteOnly);
    const QString missing = dir.filePath(QStringLiteral("tty-missing"));
    EXPECT_EQ(names(PortCandidates::list({QStringLiteral("No Such Device")}, {missing, present})),
              QStringList{present});
    EXPECT_EQ(names(PortCandidates::fromPaths({missing, present})), QStringList{present});
}

// A pseudo-terminal made here stands for a port that can be opened.
class Pty
{
public:
    Pty()
    {
        // The slave path is set only when all three calls succeed; otherwise m_slave stays empty,
        // which the open test checks.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~Pty()
    {
        // Only the master is opened here, so it is the only descriptor to close.
        if (m_master >= 0)
            ::close(m_master);
    }
    QString slave() const { return m_slave; }

private:
    int m_master = -1;
    QString m_slave;
};

TEST(PortCandidatesOpenTest, FirstOpenableInTextOrder)
{
    Pty a;
    Pty b;
    ASSERT_FALSE(a.slave().isEmpty());
    ASSERT_FALSE(b.slave().isEmpty());
    // The two slave paths are ordered as text, the same way the candidates are compared.
    const QString first = qMin(a.slave(), b.slave());
    const QString second = qMax(a.slave(), b.slave());

    EXPECT_TRUE(PortCandidates::canOpen(first));
    EXPECT_FALSE(PortCandidates::canOpen(QStringLiteral("/dev/kestrel-no-such-port")));
    // "/dev/kestrel..." sorts before "/dev/pts/..." but cannot be opened.
    const QList<PortCandidate> candidates = {
        {second, "", 0}, {QStringLiteral("/dev/kestrel-no-such-port"), "", 0}, {first, "", 0}};
    // The candidates are given out of order. firstOpenable returns the textually first path that
    // opens, skipping the one that cannot, and returns an empty string when none opens.
    EXPECT_EQ(PortCandidates::firstOpenable(candidates), first);
    EXPECT_EQ(PortCandidates::firstOpenable({{QStringLiteral("/dev/kestrel-no-such-port"), "", 0}}),
              QString());
}

} // namespace
