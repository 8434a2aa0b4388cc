// Which adapter backend the "Device/adapter" setting gives, and how it is read from the
// configuration file.
#include "platform/adapterfactory.h"
#include "platform/simadapter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kNoFtdi = QStringLiteral("the FT232R adapter backend is not available in this build");

TEST(AdapterFactoryTest, SettingChoosesTheBackendOrSaysWhyNot)
{
    const struct
    {
        QString setting;
        QString socketPath; // non-empty: a simulator adapter on this path is expected
        QString error;
    } cases[] = {
        {QStringLiteral("sim:/tmp/kestrel adapter.sock"), QStringLiteral("/tmp/kestrel adapter.sock"),
         QString()},
        {QStringLiteral("  sim:/run/a.sock\n"), QStringLiteral("/run/a.sock"), QString()},
        {QStringLiteral("ftdi"), QString(), kNoFtdi},
        {QStringLiteral("FTDI"), QString(), kNoFtdi},
        {QString(), QString(), kNoFtdi},
        {QStringLiteral("   "), QString(), kNoFtdi},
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
        const std::unique_ptr<Adapter> adapter = AdapterFactory::create(c.setting, &error);
        if (c.socketPath.isEmpty()) {
            EXPECT_EQ(adapter, nullptr);
            EXPECT_EQ(error, c.error);
            continue;
        }
        const auto *sim = dynamic_cast<const SimAdapter *>(adapter.get());
        ASSERT_NE(sim, nullptr);
        EXPECT_EQ(sim->socketPath(), c.socketPath);
        EXPECT_TRUE(adapter->describe().contains(c.socketPath));
        EXPECT_EQ(error, QStringLiteral("untouched"));
    }
    EXPECT_EQ(AdapterFactory::create(QStringLiteral("garbage"), nullptr), nullptr);
}

TEST(AdapterFactoryTest, SettingIsReadFromTheDeviceGroup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char *name;
        QByteArray contents; // null: no file at all
        QString setting;
    } cases[] = {
        {"sim", "[Device]\nadapter=sim:/tmp/a.sock\nports=/dev/pts/3\n", QStringLiteral("sim:/tmp/a.sock")},
        {"ftdi", "[Device]\nadapter=ftdi\n", QStringLiteral("ftdi")},
        {"comma", "[Device]\nadapter=sim:/tmp/a,b.sock\n", QStringLiteral("sim:/tmp/a,b.sock")},
        {"quoted", "[Device]\nadapter=\"sim:/tmp/a,b.sock\"\n", QStringLiteral("sim:/tmp/a,b.sock")},
        {"other group", "[TimeOut]\nadapter=sim:/tmp/a.sock\n", QString()},
        {"no key", "[Device]\nports=/dev/pts/3\n", QString()},
        {"no file", QByteArray(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.ini").arg(QLatin1String(c.name)));
        if (!c.contents.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        EXPECT_EQ(AdapterFactory::settingFrom(path), c.setting);
    }
}

} // namespace
