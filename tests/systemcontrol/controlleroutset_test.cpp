// The output settings controller against the chassis simulator's output card.
#include "cli/chassisconnect.h"
#include "datamodel/controldatamodel.h"
#include "support/simprocess.h"
#include "support/testpaths.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controlleroutset.h"
#include "systemcontrol/resultmodel.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

UnPackgePara reply(const QByteArray &data, quint16 errCode = 0)
{
    UnPackgePara para;
    para.reqErrCode = errCode;
    para.len = quint16(data.size());
    for (int i = 0; i < data.size(); ++i)
        para.pData[size_t(i)] = quint8(data.at(i));
    return para;
}

// Replies handed to the controller through the hub, as the link relays them.
TEST(ControllerOutSetReplies, DecodingRules)
{
    ControllerOutSet controller({});
    ROutputSetDataModel &model = ControlDataModel::instance()->rOutputSetDataModel;
    qDeleteAll(model.timingRecords);
    model.timingRecords.clear();
    ResultModel *hub = ResultModel::instance();
    QSignalSpy info(hub, qOverload<int, int>(&ResultModel::signal_sendOutputSetInfo_changed));

    // Before any timing reply, the other replies change nothing and say nothing.
    emit hub->signal_ReceiveEMBData_changed({9, 27, "p"}, reply(QByteArray::fromHex("0003")));
    EXPECT_TRUE(model.timingRecords.isEmpty());
    EXPECT_EQ(info.count(), 0);
    EXPECT_EQ(controller.lastPortName(), "p");

    QByteArray block(25, '\0');
    const int fields[][3] = {{1, 2, 2200},  {3, 2, 1920}, {5, 2, 44}, {7, 2, 88},    {9, 2, 1125},
                             {11, 2, 1080}, {13, 2, 5},   {15, 2, 4}, {17, 2, 6000}, {23, 2, 14850}};
    for (const auto &f : fields) {
        block[f[0]] = char(f[2] & 0xFF);
        block[f[0] + 1] = char(f[2] >> 8);
    }
    emit hub->signal_ReceiveEMBData_changed({9, 12, "p"}, reply(block));
    ASSERT_EQ(model.timingRecords.size(), 1);
    EXPECT_EQ(model.timingRecords.first()->hBackPorch, 148);
    EXPECT_EQ(model.timingRecords.first()->vBackPorch, 36);

    const struct
    {
        int code;
        const char *data;
        std::function<int(const OutputTimingRecord &)> field;
        int expected;
    } cases[] = {
        {20, "000104", [](const OutputTimingRecord &r) { return r.passThrough; }, 1},
        {20, "000104", [](const OutputTimingRecord &r) { return r.interfaceIndex; }, 2},
        {20, "000002", [](const OutputTimingRecord &r) { return r.interfaceIndex; }, 1},
        {19, "000000000500000005", [](const OutputTimingRecord &r) { return r.customTiming; }, 1},
        {21, "0200", [](const OutputTimingRecord &r) { return r.outputMode; }, 0},
        {27, "0006", [](const OutputTimingRecord &r) { return r.splitMode; }, 6},
        {27, "", [](const OutputTimingRecord &r) { return r.splitMode; }, 0}, // short: 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        emit hub->signal_ReceiveEMBData_changed({9, c.code, "p"}, reply(QByteArray::fromHex(c.data)));
        EXPECT_EQ(c.field(*model.timingRecords.first()), c.expected);
    }

    // Write answers: an error code below 2 counts as success. A failed timing write keeps
    // resetSucceeded at its default (true); only a successful reset asks for a new read.
    QSignalSpy results(hub, &ResultModel::signal_ResultModel_Changed);
    QSignalSpy reread(hub, &ResultModel::signal_readOutputCardInfo);
    const struct
    {
        int code;
        quint16 err;
        bool ok;
        bool resetSucceeded;
        int rereads;
    } writes[] = {
        {18, 0, true, true, 1},  {18, 1, true, true, 1},  {18, 2, false, false, 0},
        {11, 0, true, false, 0}, {11, 1, true, false, 0}, {11, 2, false, true, 0},
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(testing::Message() << "tag 9," << w.code << " err " << w.err);
        results.clear();
        reread.clear();
        emit hub->signal_ReceiveEMBData_changed({9, w.code, "p"}, reply(QByteArray(), w.err));
        ASSERT_EQ(results.count(), 1);
        EXPECT_EQ(results.first().at(0).toBool(), w.ok);
        EXPECT_EQ(results.first().at(1).value<ST_ResultData>().resultType, ResultCode::OutputSetting);
        EXPECT_EQ(results.first().at(1).value<ST_ResultData>().resetSucceeded, w.resetSucceeded);
        EXPECT_EQ(reread.count(), w.rereads);
    }

    // Output mode, interface and split mode write answers: only a refusal is told, naming
    // the write.
    const struct
    {
        int code;
        quint16 err;
        int told; // the write's code in the failure, -1: nothing told
    } modeWrites[] = {{24, 0, -1}, {24, 1, -1}, {24, 2, 24},     {25, 0, -1},
                      {25, 3, 25}, {26, 1, -1}, {26, 0x1234, 26}};
    for (const auto &w : modeWrites) {
        SCOPED_TRACE(testing::Message() << "tag 9," << w.code << " err " << w.err);
        results.clear();
        reread.clear();
        emit hub->signal_ReceiveEMBData_changed({9, w.code, "p"}, reply(QByteArray(), w.err));
        EXPECT_EQ(reread.count(), 0);
        if (w.told < 0) {
            EXPECT_EQ(results.count(), 0);
            continue;
        }
        ASSERT_EQ(results.count(), 1);
        EXPECT_FALSE(results.first().at(0).toBool());
        const ST_ResultData r = results.first().at(1).value<ST_ResultData>();
        EXPECT_EQ(r.resultType, 9);
        EXPECT_EQ(r.outputCode, w.told);
        EXPECT_FALSE(r.timedOut);
    }
}

TEST(ControllerOutSetWrites, TimingBlockBytes)
{
    EdidDataModel e;
    e.hTotal = 2200;
    e.hActive = 1920;
    e.hSync = 44;
    e.hFrontPorch = 88;
    e.vTotal = 1125;
    e.vActive = 1080;
    e.vSync = 5;
    e.vFrontPorch = 4;
    e.frameRate100 = 5994;
    e.hPolarity = 1;
    e.vPolarity = 0;
    e.pixelClock = 14835;
    EXPECT_EQ(ControllerOutSet::timingBlock(e).toHex(), "00980880072c00580065043804050004006a170100ff00f339");
}

#ifdef KESTREL_HAS_SIM

// A chassis simulator that logs every request, a linked port and the controller on it.
class OutputSetTest : public ::testing::Test
{
protected:
    void start(const QStringList &options = {})
    {
        // The simulator's log lines carry the time since it started, so the gaps between
        // requests can be read back.
        const QByteArray pattern = qgetenv("QT_MESSAGE_PATTERN");
        qputenv("QT_MESSAGE_PATTERN", "%{time process} %{message}");
        m_sim = std::make_unique<SimProcess>(QStringList{"--verbose"} + options);
        if (pattern.isEmpty())
            qunsetenv("QT_MESSAGE_PATTERN");
        else
            qputenv("QT_MESSAGE_PATTERN", pattern);
        ASSERT_TRUE(m_sim->started());
        m_link = std::make_shared<SerialportController>();
        m_link->setPortName(m_sim->pty().toStdString());
        m_controller = std::make_unique<ControllerOutSet>(LinkMap{{m_sim->pty(), m_link}});
        ASSERT_TRUE(m_link->switchMode(0, true));
        // The handshake reply names the port the requests go to.
        ASSERT_TRUE(
            ChassisConnect::waitFor([this] { return !m_controller->lastPortName().isEmpty(); }, 3000));
    }

    // Runs the read sequence and waits for its five notifications.
    bool read()
    {
        QSignalSpy info(ResultModel::instance(),
                        qOverload<int, int>(&ResultModel::signal_sendOutputSetInfo_changed));
        m_controller->readDeviceInfo(ControllerOutSet::CodeRead, QString());
        return ChassisConnect::waitFor([&] { return info.count() >= 5; }, 3000);
    }

    // Every request the simulator received: command, read or write, payload bytes in hex
    // and when it arrived (seconds since the simulator started).
    struct Request
    {
        QString command;
        QByteArray payload;
        double at = 0;
    };
    QList<Request> requestLog()
    {
        QList<Request> list;
        const QRegularExpression line(
            QStringLiteral("(\\d+\\.\\d+) request ([0-9a-f]+) (read|write) ?([0-9a-f ]*)$"),
            QRegularExpression::MultilineOption);
        auto it = line.globalMatch(m_sim->log());
        while (it.hasNext()) {
            const auto m = it.next();
            list.append({m.captured(2) + " " + m.captured(3), m.captured(4).remove(' ').toLatin1(),
                         m.captured(1).toDouble()});
        }
        return list;
    }
    // The log's requests from the one with the given command on.
    QList<Request> requestsFrom(const QString &command)
    {
        QList<Request> list = requestLog();
        while (!list.isEmpty() && list.first().command != command)
            list.removeFirst();
        return list;
    }

    QStringList requests()
    {
        QStringList codes;
        const QRegularExpression line(QStringLiteral("request ([0-9a-f]+) (read|write)"));
        auto it = line.globalMatch(m_sim->log());
        while (it.hasNext()) {
            const auto m = it.next();
            codes << m.captured(1) + " " + m.captured(2);
        }
        return codes;
    }

    const OutputTimingRecord &record() const
    {
        return *ControlDataModel::instance()->rOutputSetDataModel.timingRecords.first();
    }

    std::unique_ptr<SimProcess> m_sim;
    std::shared_ptr<SerialportController> m_link;
    std::unique_ptr<ControllerOutSet> m_controller;
};

TEST_F(OutputSetTest, TheReadSequenceAndThePowerUpValues)
{
    start();
    ASSERT_TRUE(read());
    const QStringList sent = requests();
    ASSERT_GE(sent.size(), 7);
    EXPECT_EQ(sent.mid(sent.size() - 6), (QStringList{"1000300 read", "2000100 write", "2000401 read",
                                                      "1000104 read", "1000103 read", "1000105 read"}));
    const OutputTimingRecord &r = record();
    EXPECT_EQ(r.hActive, 1920);
    EXPECT_EQ(r.hBackPorch, 148);
    EXPECT_EQ(r.vBackPorch, 36);
    EXPECT_EQ(r.frameRate100, 6000);
    EXPECT_EQ(r.pixelClock, 14850);
    EXPECT_EQ(r.outputMode, 2);
    EXPECT_EQ(r.interfaceIndex, 1);
    EXPECT_EQ(r.customTiming, 0);
}

// Least gap between two requests that the simulator may record for a 200 ms pause: well
// above no pause at all, below the pause less the jitter of a loaded machine.
constexpr double kLeastGap = 0.15;

// The bytes of every request and the pauses between them, as the simulator received them
// (the simulator itself is lenient: it ignores the lead byte of the mode, interface and
// split writes and stores the custom-timing byte as it comes).
TEST_F(OutputSetTest, RequestPayloadsAndPauses)
{
    start();
    ASSERT_TRUE(read());
    QList<Request> r = requestsFrom("1000300 read");
    ASSERT_EQ(r.size(), 6);
    const char *const readSequence[][2] = {
        {"1000300 read", "00"},
        {"2000100 write", "01000000001000000000"},
        {"2000401 read", "0000000005000000"},
        {"1000104 read", "00"},
        {"1000103 read", "00"},
        {"1000105 read", "00"},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(readSequence[i][0]);
        EXPECT_EQ(r[i].command, readSequence[i][0]);
        EXPECT_EQ(r[i].payload, readSequence[i][1]);
        if (i > 0) {
            // The program pauses 200 ms; the arrival times the simulator records can come
            // a little closer when the earlier request was held up on a busy machine.
            EXPECT_GE(r[i].at - r[i - 1].at, kLeastGap);
            EXPECT_LT(r[i].at - r[i - 1].at, 2.0);
        }
    }

    EdidDataModel e;
    e.hTotal = 2200;
    e.hActive = 1920;
    e.hSync = 44;
    e.hFrontPorch = 88;
    e.vTotal = 1125;
    e.vActive = 1080;
    e.vSync = 5;
    e.vFrontPorch = 4;
    e.frameRate100 = 5994;
    e.hPolarity = 1;
    e.vPolarity = 0;
    e.pixelClock = 14835;
    e.customTiming = 2; // pass-through: sent as 1
    e.outputMode = 2;
    e.passThrough = 1;
    e.splitMode = 3;
    // interfaceCode stays 255 (never set): selector 2, pass-through, FF.
    ControlDataModel::instance()->edidDataModel = e;
    m_controller->writeDeviceInfo(ControllerOutSet::CodeTiming, QString());
    m_controller->writeDeviceInfo(ControllerOutSet::CodeOutputMode, QString());
    m_controller->writeDeviceInfo(ControllerOutSet::CodeInterface, QString());
    m_controller->writeDeviceInfo(ControllerOutSet::CodeSplitMode, QString());
    e.interfaceCode = 4; // DP: selector 1
    e.passThrough = 0;
    ControlDataModel::instance()->edidDataModel = e;
    m_controller->writeDeviceInfo(ControllerOutSet::CodeInterface, QString());
    ASSERT_TRUE(ChassisConnect::waitFor([&] { return requestsFrom("1000300 write").size() >= 7; }, 3000));

    r = requestsFrom("1000300 write");
    const char *const writes[][2] = {
        {"1000300 write", "00980880072c00580065043804050004006a170100ff00f339"},
        {"2000100 write", "05000000001000000000"},
        {"2000400 write", "0000000001"},
        {"1000103 write", "0202"},
        {"1000104 write", "0201ff"},
        {"1000105 write", "0003"},
        {"1000104 write", "010004"},
    };
    ASSERT_EQ(r.size(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(writes[i][0]);
        EXPECT_EQ(r[i].command, writes[i][0]);
        EXPECT_EQ(r[i].payload, writes[i][1]);
    }
    // The timing write, 500 ms, the set-up of the custom-timing transfer, 200 ms, its block.
    EXPECT_GE(r[1].at - r[0].at, 0.495);
    EXPECT_GE(r[2].at - r[1].at, kLeastGap);
    EXPECT_LT(r[2].at - r[0].at, 3.0);
}

TEST_F(OutputSetTest, WhatIsWrittenIsReadBackAndAResetRestoresIt)
{
    start();
    EdidDataModel e;
    e.hTotal = 1650;
    e.hActive = 1280;
    e.hSync = 40;
    e.hFrontPorch = 110;
    e.vTotal = 750;
    e.vActive = 720;
    e.vSync = 5;
    e.vFrontPorch = 5;
    e.frameRate100 = 6000;
    e.hPolarity = 1;
    e.vPolarity = 1;
    e.pixelClock = 7425;
    e.customTiming = 2; // reduced to 1 on the way out
    e.outputMode = 0;
    e.interfaceCode = 4;
    e.passThrough = 1;
    e.splitMode = 3;
    ControlDataModel::instance()->edidDataModel = e;

    QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
    m_controller->writeDeviceInfo(ControllerOutSet::CodeTiming, QString());
    for (int code :
         {ControllerOutSet::CodeOutputMode, ControllerOutSet::CodeInterface, ControllerOutSet::CodeSplitMode})
        m_controller->writeDeviceInfo(code, QString());
    ASSERT_TRUE(ChassisConnect::waitFor([&] { return !results.isEmpty(); }, 3000));
    EXPECT_TRUE(results.first().at(0).toBool());
    EXPECT_FALSE(results.first().at(1).value<ST_ResultData>().resetSucceeded);

    ASSERT_TRUE(read());
    const OutputTimingRecord &r = record();
    EXPECT_EQ(r.hActive, 1280);
    EXPECT_EQ(r.hBackPorch, 220);
    EXPECT_EQ(r.vBackPorch, 20);
    EXPECT_EQ(r.pixelClock, 7425);
    EXPECT_EQ(r.customTiming, 1);
    EXPECT_EQ(r.outputMode, 0);
    EXPECT_EQ(r.interfaceIndex, 2);
    EXPECT_EQ(r.passThrough, 1);
    EXPECT_EQ(r.splitMode, 3);

    QSignalSpy reread(ResultModel::instance(), &ResultModel::signal_readOutputCardInfo);
    results.clear();
    m_controller->writeDeviceInfo(ControllerOutSet::CodeFactoryReset, QString());
    ASSERT_TRUE(ChassisConnect::waitFor([&] { return !results.isEmpty(); }, 3000));
    EXPECT_TRUE(results.first().at(1).value<ST_ResultData>().resetSucceeded);
    EXPECT_EQ(reread.count(), 1);
    ASSERT_TRUE(read());
    EXPECT_EQ(record().hActive, 1920);
    EXPECT_EQ(record().customTiming, 0);
}

TEST_F(OutputSetTest, ARefusedWriteIsReportedAsAFailure)
{
    start({"--output-write-error", "2"});
    ControlDataModel::instance()->edidDataModel = EdidDataModel();
    QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
    m_controller->writeDeviceInfo(ControllerOutSet::CodeTiming, QString());
    ASSERT_TRUE(ChassisConnect::waitFor([&] { return !results.isEmpty(); }, 3000));
    EXPECT_FALSE(results.first().at(0).toBool());
    EXPECT_EQ(results.first().at(1).value<ST_ResultData>().resultType, ResultCode::OutputSetting);
    // A failed timing write leaves resetSucceeded at its default.
    EXPECT_TRUE(results.first().at(1).value<ST_ResultData>().resetSucceeded);

    // A refused factory reset is a failure and asks for no new read.
    QSignalSpy reread(ResultModel::instance(), &ResultModel::signal_readOutputCardInfo);
    results.clear();
    m_controller->writeDeviceInfo(ControllerOutSet::CodeFactoryReset, QString());
    ASSERT_TRUE(ChassisConnect::waitFor([&] { return !results.isEmpty(); }, 3000));
    EXPECT_FALSE(results.first().at(0).toBool());
    EXPECT_FALSE(results.first().at(1).value<ST_ResultData>().resetSucceeded);
    EXPECT_EQ(reread.count(), 0);
    EXPECT_EQ(requestsFrom("5 write").value(0).payload, "00010010");

    // The card's refusal of the mode, interface and split writes reaches the hub through
    // the decoder's tags, each naming its write.
    for (const int code : {24, 25, 26}) {
        SCOPED_TRACE(code);
        results.clear();
        m_controller->writeDeviceInfo(code, QString());
        ASSERT_TRUE(ChassisConnect::waitFor([&] { return !results.isEmpty(); }, 3000));
        EXPECT_FALSE(results.first().at(0).toBool());
        EXPECT_EQ(results.first().at(1).value<ST_ResultData>().outputCode, code);
    }
}

#endif

} // namespace
