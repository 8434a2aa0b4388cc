// Cards and versions: identity and version answers turn into the firmware model.
#include "datamodel/controldatamodel.h"
#include "systemcontrol/controllerfireware.h"
#include "systemcontrol/resultmodel.h"

#include <QSignalSpy>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A version answer's data area: selector at 1, version at 16..31, date at 38..67.
QByteArray versionData(int selector, const QByteArray &version, const QByteArray &date, int size = 68)
{
    // Fills a zeroed buffer of size bytes and places each field only where it has room. For
    // example, with size 31 the version area holds 15 bytes, so "V9" still lands at 16, yet the
    // decoder returns an empty version because 16..31 is incomplete.
    QByteArray data(size, '\0');
    if (size > 1)
        data[1] = char(selector);
    // The length replaced equals the bytes inserted, both clipped to size-16, so the buffer keeps
    // its size.
    data.replace(16, qMin(version.size(), qMax(0, size - 16)), version.left(qMax(0, size - 16)));
    if (size > 38)
        data.replace(38, qMin(date.size(), size - 38), date.left(size - 38));
    return data.left(size);
}

// Builds a request-code-1 answer whose len is the data size; pData must hold at least that many
// bytes, 68 in these tests.
UnPackgePara paraWith(const QByteArray &data)
{
    UnPackgePara para;
    para.reqCmdCode = 1;
    para.len = quint16(data.size());
    std::memcpy(para.pData.data(), data.constData(), size_t(data.size()));
    return para;
}

class ControllerFirewareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ControlDataModel::instance()->firewareModel.setPrograms({FirewareModel::defaultOutputUnit()});
    }
    ProgramInfo card() const { return ControlDataModel::instance()->firewareModel.programs().first(); }
    // Emits the result model's receive signal with 1 as first field, the value the controller acts
    // on, plus the given code and port; para defaults to an empty answer.
    void deliver(int code, const QString &port, const UnPackgePara &para = UnPackgePara())
    {
        emit ResultModel::instance()->signal_ReceiveEMBData_changed({1, code, port}, para);
    }

    // An empty link map means that the controller has no port to send on.
    ControllerFireware controller{LinkMap()};
};

TEST(VersionAnswerTest, DecodesFieldsAndTheirLimits)
{
    struct Row
    {
        const char *name;
        QByteArray data;
        int selector;
        const char *version;
        const char *date;
    };
    // Rows probe the limits: a full 16-character version and a 30-character date are kept whole;
    // size 40 leaves no date; size 31 leaves no complete version; one byte or none gives selector
    // 0.
    const Row rows[] = {
        {"full", versionData(1, "V1.2.3", "2026-11-02 10:20:30"), 1, "V1.2.3", "2026-11-02 10:20:30"},
        {"sixteen characters", versionData(2, "ABCDEFGHIJKLMNOP", "d"), 2, "ABCDEFGHIJKLMNOP", "d"},
        {"thirty-character date", versionData(1, "v", QByteArray(30, 'x')), 1, "v",
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"no date room", versionData(1, "V9", "", 40), 1, "V9", ""},
        {"no version room", versionData(1, "V9", "", 31), 1, "", ""},
        {"only one byte", QByteArray(1, '\x01'), 0, "", ""},
        {"empty", QByteArray(), 0, "", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const ControllerFireware::VersionAnswer a = ControllerFireware::decodeVersionAnswer(r.data);
        EXPECT_EQ(a.selector, r.selector);
        EXPECT_EQ(a.version.toStdString(), r.version);
        EXPECT_EQ(a.date.toStdString(), r.date);
    }
}

TEST_F(ControllerFirewareTest, IdentityAnswerReplacesTheCardList)
{
    QSignalSpy changed(ResultModel::instance(),
                       qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed));
    // A version answer comes first, then two identity answers. The last identity answer wins: one
    // card of type 13 on ttyUSB3 at slot 0, with the earlier MCU version gone. All three answers
    // emit a change, and the two identity ones pass 1 as first argument.
    deliver(5, "p1", paraWith(versionData(1, "V1", "D1")));
    deliver(1, "ttyUSB0");
    deliver(1, "ttyUSB3");
    const QList<ProgramInfo> programs = ControlDataModel::instance()->firewareModel.programs();
    ASSERT_EQ(programs.size(), 1);
    EXPECT_EQ(programs.first().cardType(), 13);
    EXPECT_EQ(programs.first().portName(), QStringLiteral("ttyUSB3"));
    EXPECT_EQ(programs.first().slot(), 0);
    EXPECT_FALSE(programs.first().hasVersion(CommonType::MCU)); // versions read before are dropped
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 1);
    EXPECT_EQ(changed.at(2).at(0).toInt(), 1);
}

TEST_F(ControllerFirewareTest, VersionAnswersFillTheirParts)
{
    QSignalSpy changed(ResultModel::instance(),
                       qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed));
    // Selector 1 writes the same version and date into MCU and IC1 to IC3, while FPGA stays empty
    // until selector 2 arrives.
    deliver(5, "p", paraWith(versionData(1, "V1.0.7", "2026-01-01")));
    for (int part : {CommonType::MCU, CommonType::IC1, CommonType::IC2, CommonType::IC3}) {
        EXPECT_EQ(card().version(part), QStringLiteral("V1.0.7")) << part;
        EXPECT_EQ(card().date(part), QStringLiteral("2026-01-01")) << part;
    }
    EXPECT_FALSE(card().hasVersion(CommonType::FPGA));

    // Selector 2 fills FPGA only and leaves the selector-1 parts as they were.
    deliver(5, "p", paraWith(versionData(2, "F2", "2025-05-05")));
    EXPECT_EQ(card().version(CommonType::FPGA), QStringLiteral("F2"));
    EXPECT_EQ(card().version(CommonType::MCU), QStringLiteral("V1.0.7"));

    deliver(5, "p", paraWith(versionData(3, "X", "Y"))); // unknown selector: stored nowhere
    EXPECT_EQ(card().version(CommonType::FPGA), QStringLiteral("F2"));
    EXPECT_EQ(card().version(CommonType::MCU), QStringLiteral("V1.0.7"));

    ASSERT_EQ(changed.count(), 3); // every answer is announced, even one that stored nothing
    for (const QList<QVariant> &args : changed)
        EXPECT_EQ(args.at(0).toInt(), 5);
}

TEST_F(ControllerFirewareTest, OtherKindsAndCodesAreIgnored)
{
    QSignalSpy changed(ResultModel::instance(),
                       qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed));
    // First field 2 with code 16, and first field 1 with code 6, must both leave the model
    // untouched and emit no change signal.
    emit ResultModel::instance()->signal_ReceiveEMBData_changed({2, 16, "p"},
                                                                paraWith(versionData(1, "V", "D")));
    deliver(6, "p");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(card().hasVersion(CommonType::MCU));
}

TEST_F(ControllerFirewareTest, VersionQueryWithoutALinkSendsNothing)
{
    // A port absent from the empty link map leaves currentLink null, and code 99 must simply be
    // ignored.
    controller.readDeviceInfo(ControllerFireware::CodeVersionQuery, QStringLiteral("no-such-port"));
    EXPECT_EQ(controller.currentLink(), nullptr);
    controller.readDeviceInfo(99, QString()); // unknown code: nothing
}

} // namespace
