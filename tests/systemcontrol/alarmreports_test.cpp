// The two host reports byte for byte.
#include "datamodel/equipmentalarmdatamodel.h"
#include "systemcontrol/alarmreports.h"

#include <gtest/gtest.h>

namespace {

TEST(AlarmReports, ResourceReportGroupsAndAddress)
{
    EquipmentAlarmDataModel m;
    m.cpuCheck = 1;
    m.cpuNormal = 70;
    m.cpuLevel = 90;
    m.cpuUsage = 45;
    m.gpuCheck = 0;
    m.memoryUsage = 100;
    m.diskUsage = 33;
    m.addressParts = {"192", "168", "1", "20"};
    const QByteArray r = AlarmReports::resourceReport(m);
    ASSERT_EQ(r.size(), 80);
    EXPECT_EQ(r.mid(0, 4).toHex(), "01465a2d");
    EXPECT_EQ(r.mid(16, 4).toHex(), "00ffff00");
    EXPECT_EQ(r.mid(32, 4).toHex(), "ffffff64");
    EXPECT_EQ(r.mid(48, 4).toHex(), "01465a21");
    EXPECT_EQ(r.mid(64, 4).toHex(), "c0a80114");
    EXPECT_EQ(r.mid(4, 12), QByteArray(12, char(0xFF)));
    EXPECT_EQ(r.mid(68), QByteArray(12, char(0xFF)));

    m.addressParts.clear(); // no address found
    EXPECT_EQ(AlarmReports::resourceReport(m).mid(64, 4).toHex(), "ffffffff");
}

TEST(AlarmReports, LoadsAreSentAsWholePercent)
{
    EXPECT_EQ(AlarmReports::usagePercent(100.7), 100);
    EXPECT_EQ(AlarmReports::usagePercent(45.9), 45);
    EXPECT_EQ(AlarmReports::usagePercent(0.0), 0);
}

TEST(AlarmReports, CopiesKeepTheSettingsButNotTheDiskOrPorts)
{
    EquipmentAlarmDataModel m;
    m.cpuCheck = 1;
    m.diskNormal = 10;
    m.portLinks.insert(0, true);
    m.onlineInputs = {1};
    m.alarmPaused = true;
    const EquipmentAlarmDataModel copy(m);
    EXPECT_EQ(copy.cpuCheck, 1);
    EXPECT_EQ(copy.onlineInputs, QVector<int>{1});
    EXPECT_EQ(copy.diskNormal, 70);
    EXPECT_TRUE(copy.portLinks.isEmpty());
    EXPECT_FALSE(copy.alarmPaused);
}

struct PortCase
{
    const char *name;
    QVector<int> online;
    QVector<int> offline;
    QList<bool> ports;
    QByteArray expected; // hex of bytes 64..67, 80..83, 96..99
};

TEST(AlarmReports, PortReportMasks)
{
    QVector<int> sixteen;
    for (int i = 0; i < 16; ++i) {
        if (i != 3 && i != 9)
            sixteen.append(i);
    }
    const PortCase cases[] = {
        {"four inputs, 0 and 1 online (1 and 2 trade places)",
         {0, 1},
         {2, 3},
         {},
         "04010b05 00000000 06010c00"},
        {"sixteen inputs, 3 and 9 online", {3, 9}, sixteen, {}, "04010a08 05010a02 06010c00"},
        {"four inputs, none online", {}, {0, 1, 2, 3}, {}, "04010b00 00000000 06010c00"},
        {"other input counts leave the groups empty", {0}, {1}, {}, "04010000 00000000 06010c00"},
        {"three data ports, the second down", {}, {}, {true, false, true}, "04010000 00000000 06010c05"},
    };
    for (const PortCase &c : cases) {
        SCOPED_TRACE(c.name);
        EquipmentAlarmDataModel m;
        m.onlineInputs = c.online;
        m.offlineInputs = c.offline;
        for (int i = 0; i < c.ports.size(); ++i)
            m.portLinks.insert(i, c.ports[i]);
        const QByteArray r = AlarmReports::portReport(m);
        ASSERT_EQ(r.size(), 128);
        const QByteArray groups =
            r.mid(64, 4).toHex() + " " + r.mid(80, 4).toHex() + " " + r.mid(96, 4).toHex();
        EXPECT_EQ(groups, c.expected);
        EXPECT_EQ(r.left(64), QByteArray(64, '\0'));
    }
}

} // namespace
