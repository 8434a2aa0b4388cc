// Which adapter backend the "Device/adapter" setting gives, the marker the FT232R backend
// gets, and how both are read from the configuration file.
#include "platform/adapterfactory.h"
#include "platform/adaptermarker.h"
#include "platform/ftdiadapter.h"
#include "platform/ftdieeprom.h"
#include "platform/sim/simadapter.h"
#include "support/testpaths.h"

#include <gtest/gtest.h>

namespace {

const QString kFtdi = QStringLiteral("<ftdi>");

TEST(AdapterFactoryTest, SettingChoosesTheBackendOrSaysWhyNot)
{
    const struct
    {
        QString setting;
        QString socketPath; // kFtdi: the FT232R adapter; other non-empty: a simulator on this path
        QString error;
    } cases[] = {
        {QStringLiteral("sim:/tmp/kestrel adapter.sock"), QStringLiteral("/tmp/kestrel adapter.sock"),
         QString()},
        {QStringLiteral("  sim:/run/a.sock\n"), QStringLiteral("/run/a.sock"), QString()},
        // One socket per simulated chassis; the adapter asks each which port it serves.
        {QStringLiteral("sim:/run/a.sock, /run/b.sock,"), QStringLiteral("/run/a.sock,/run/b.sock"),
         QString()},
        {QStringLiteral("ftdi"), kFtdi, QString()},
        {QStringLiteral("FTDI"), kFtdi, QString()},
        {QString(), kFtdi, QString()},
        {QStringLiteral("   "), kFtdi, QString()},
        {QStringLiteral("sim:"), QString(), QStringLiteral("Device/adapter \"sim:\" names no socket path")},
        {QStringLiteral("usb:7"), QString(),
         QStringLiteral(
             "Device/adapter \"usb:7\" is not a known adapter (use \"ftdi\" or \"sim:<socket path>\")")},
        {QStringLiteral("SIM:/tmp/a.sock"), QString(),
         QStringLiteral("Device/adapter \"SIM:/tmp/a.sock\" is not a known adapter (use \"ftdi\" or "
                        "\"sim:<socket path>\")")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.setting));
        QString error = QStringLiteral("untouched");
        const std::unique_ptr<Adapter> adapter =
            AdapterFactory::createWithMarker(c.setting, QString(), QStringLiteral("/dev/ttyUSB0"), &error);
        if (c.socketPath.isEmpty()) {
            EXPECT_EQ(adapter, nullptr);
            EXPECT_EQ(error, c.error);
            continue;
        }
        if (c.socketPath == kFtdi) {
            const auto *ftdi = dynamic_cast<const FtdiAdapter *>(adapter.get());
            ASSERT_NE(ftdi, nullptr);
            EXPECT_EQ(ftdi->marker(), QByteArray(FtdiEeprom::kDefaultMarker));
            EXPECT_EQ(error, QStringLiteral("untouched"));
            continue;
        }
        const auto *sim = dynamic_cast<const SimAdapter *>(adapter.get());
        ASSERT_NE(sim, nullptr);
        EXPECT_EQ(sim->socketPaths().join(QLatin1Char(',')), c.socketPath);
        EXPECT_EQ(sim->portName(), QStringLiteral("/dev/ttyUSB0"));
        EXPECT_TRUE(adapter->describe().contains(sim->socketPaths().first()));
        EXPECT_EQ(error, QStringLiteral("untouched"));
    }
    EXPECT_EQ(AdapterFactory::createWithMarker(QStringLiteral("garbage"), QString(), QString(), nullptr),
              nullptr);
}

TEST(AdapterFactoryTest, FtdiAdapterGetsAValidMarker)
{
    const struct
    {
        QString markerSetting;
        QByteArray marker;
    } cases[] = {
        {QStringLiteral("wxyz"), "wxyz"},
        {QString(), FtdiEeprom::kDefaultMarker},
        {QStringLiteral("toolong"), FtdiEeprom::kDefaultMarker},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.markerSetting));
        const std::unique_ptr<Adapter> adapter =
            AdapterFactory::createWithMarker(QStringLiteral("ftdi"), c.markerSetting, QString(), nullptr);
        const auto *ftdi = dynamic_cast<const FtdiAdapter *>(adapter.get());
        ASSERT_NE(ftdi, nullptr);
        EXPECT_EQ(ftdi->marker(), c.marker);
        EXPECT_TRUE(adapter->describe().contains(QString::fromLatin1(c.marker)));
    }
}

// The caller passes only "Device/adapter"; the marker comes from the program configuration.
// Both backends take the one marker from the same setting, in the same spelling.
TEST(AdapterFactoryTest, EveryBackendGetsTheSameMarker)
{
    for (const QString &markerSetting : {QString(), QStringLiteral("wxyz"), QStringLiteral("bad")}) {
        SCOPED_TRACE(qPrintable(markerSetting));
        const std::unique_ptr<Adapter> ftdi =
            AdapterFactory::createWithMarker(QStringLiteral("ftdi"), markerSetting, QString(), nullptr);
        const std::unique_ptr<Adapter> sim =
            AdapterFactory::createWithMarker(QStringLiteral("sim:/tmp/none.sock"), markerSetting, QString(), nullptr);
        ASSERT_NE(ftdi, nullptr);
        ASSERT_NE(sim, nullptr);
        const QByteArray expected = markerSetting == QLatin1String("wxyz") ? QByteArray("wxyz") : QByteArray("kstr");
        EXPECT_EQ(dynamic_cast<const FtdiAdapter *>(ftdi.get())->marker(), expected);
        EXPECT_EQ(dynamic_cast<const SimAdapter *>(sim.get())->marker(), expected);
    }
}

// The preparedness test both backends use: one position holding the marker's character
// (as the whole code) is enough; case counts.
TEST(AdapterMarkerTest, AtLeastOnePositionMustHoldTheMarkersCharacter)
{
    const struct
    {
        QByteArray stored;
        bool prepared;
    } rows[] = {
        {"kstr", true}, {"kXXX", true}, {"XXXr", true}, {"KSTR", false}, {"XXXX", false},
        {"rtsk", false}, {"kst", false}, {"", false},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(AdapterMarker::matches(row.stored, "kstr"), row.prepared) << row.stored.constData();
        QVector<quint16> words;
        for (char c : row.stored)
            words.append(quint16(quint8(c)));
        EXPECT_EQ(AdapterMarker::matches(words, "kstr"), row.prepared) << row.stored.constData();
    }
    // A word whose high byte is set is not the character, even when its low byte is.
    EXPECT_FALSE(AdapterMarker::matches(QVector<quint16>{0x016b, 0x0173, 0x0174, 0x0172}, "kstr"));
    EXPECT_FALSE(AdapterMarker::matches(QByteArray("kstr"), "kst"));
}

} // namespace
