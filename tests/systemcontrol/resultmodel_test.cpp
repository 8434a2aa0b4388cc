// The shared records and the signal hub that carries them between threads.
#include "systemcontrol/resultmodel.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(SharedRecordsTest, DefaultsAreTheDocumentedOnes)
{
    const ST_ResultData result;
    EXPECT_EQ(result.resultType, 0);
    EXPECT_FALSE(result.carriedFlag);
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_EQ(result.carriedIndex, -1);
    EXPECT_TRUE(result.resetSucceeded);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.replySeen);
    EXPECT_FALSE(result.compareFlag);

    const ST_UpgradeProcessData progress;
    EXPECT_EQ(progress.percent, 0);
    EXPECT_EQ(progress.slot, -1);
    EXPECT_EQ(progress.partType, CommonType::Unknow);
    EXPECT_FALSE(progress.progressFlag);
    EXPECT_FALSE(progress.fromCaptureTree);
}

TEST(SharedRecordsTest, MetaTypesAreRegisteredUnderTheirNames)
{
    // Calling instance() first lets any registration that happens when the hub is created run
    // before the names are looked up.
    ResultModel::instance();
    for (const char *name :
         {"ST_ResultData", "ST_UpgradeProcessData", "CommonType::ST_CmdType", "CommonType::SubProgramType",
          "UnPackgePara", "UnPackgePara&", "FrameBodyHead"}) {
        // QMetaType::type returns UnknownType for a name that was never registered, so each name
        // must be known to queue its record.
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
    }
}

TEST(ResultModelTest, InstanceExistsBeforeFirstUseAndIsUnique)
{
    ResultModel *hub = ResultModel::instance();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub, ResultModel::instance());
    // The hub has to live on the main thread, the one the test's receiver also lives on.
    EXPECT_EQ(hub->thread(), QCoreApplication::instance()->thread());
}

TEST(ResultModelTest, RecordsCrossThreadsIntact)
{
    ResultModel *hub = ResultModel::instance();
    QObject receiver;
    ST_ResultData received;
    CommonType::ST_CmdType tag;
    QByteArray bytes;
    int calls = 0;
    // With the receiver as context and a queued connection, each lambda runs on the test's thread
    // from its event loop, and the record is copied across threads through its meta type.
    QObject::connect(
        hub, &ResultModel::signal_ResultModel_Changed, &receiver,
        [&](bool, ST_ResultData r) {
            received = r;
            ++calls;
        },
        Qt::QueuedConnection);
    QObject::connect(
        hub, &ResultModel::signal_ReceiveData_changed, &receiver,
        [&](CommonType::ST_CmdType t, QByteArray b) {
            tag = t;
            bytes = b;
            ++calls;
        },
        Qt::QueuedConnection);

    // The two signals are emitted from a separate thread, so neither lambda runs during the emit
    // itself.
    QThread *worker = QThread::create([hub] {
        ST_ResultData r;
        r.resultType = ResultCode::Handshake;
        r.portName = QStringLiteral("ttyUSB3");
        r.replySeen = true;
        emit hub->signal_ResultModel_Changed(false, r);
        emit hub->signal_ReceiveData_changed({8, 1, QStringLiteral("ttyUSB3")}, QByteArray("\x79", 1));
    });
    worker->start();
    // qWaitFor spins the event loop so that the queued calls are delivered; it gives up after 5000
    // ms unless both have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 5000));
    // The thread must have finished before it is deleted.
    worker->wait();
    delete worker;

    EXPECT_EQ(received.resultType, ResultCode::Handshake);
    EXPECT_EQ(received.portName, QStringLiteral("ttyUSB3"));
    EXPECT_TRUE(received.replySeen);
    EXPECT_EQ(tag.kind, 8);
    EXPECT_EQ(tag.text, QStringLiteral("ttyUSB3"));
    EXPECT_EQ(bytes, QByteArray("\x79", 1));
}

} // namespace
