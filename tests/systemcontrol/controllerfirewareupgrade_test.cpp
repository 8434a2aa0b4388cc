// The upgrade controller: how images are cut into blocks, and whole runs against the
// chassis simulator (blocks, acknowledgements, refusals, the restart through the
// simulator's adapter socket).
#include "cli/chassisconnect.h"
#include "datamodel/controldatamodel.h"
#include "filecipher/cryptrc2.h"
#include "support/messagecapture.h"
#include "support/simprocess.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/commontype.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/resultmodel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Block = ControllerFirewareUpgrade::Block;

struct BlockCase
{
    const char *name;
    int length;
    int partType;
    QList<int> lengths;
    QList<int> progress;
};

TEST(UpgradeBlockPlan, CutsImagesIntoNumberedBlocksWithTheirProgress)
{
    const BlockCase cases[] = {
        {"exactly one block", 2048, CommonType::FPGA, {2048}, {98}},
        {"one byte over", 2049, CommonType::FPGA, {2048, 1}, {98, 98}}, // 99 is capped
        {"two full blocks", 4096, CommonType::IC1, {2048, 2048}, {50, 98}},
        {"IC3 reports 50 before its last block", 4096, CommonType::IC3, {2048, 2048}, {50, 50}},
        {"IC3 in one block", 100, CommonType::IC3, {100}, {50}},
        {"ten blocks",
         20480,
         CommonType::IC2,
         {2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048},
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 98}},
    };
    for (const BlockCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Block> blocks = ControllerFirewareUpgrade::planBlocks(c.length, c.partType);
        ASSERT_EQ(blocks.size(), c.lengths.size());
        int offset = 0;
        for (int i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].number, quint32(i));
            EXPECT_EQ(blocks[i].offset, offset);
            EXPECT_EQ(blocks[i].length, c.lengths[i]);
            EXPECT_EQ(blocks[i].progress, c.progress[i]);
            EXPECT_EQ(blocks[i].last, i == blocks.size() - 1);
            offset += blocks[i].length;
        }
        EXPECT_EQ(offset, c.length);
    }
    EXPECT_TRUE(ControllerFirewareUpgrade::planBlocks(0, CommonType::FPGA).isEmpty());
}

#ifdef KESTREL_SIM_PATH

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return ChassisConnect::waitFor(done, timeoutMs);
}

// A recognisable image: every byte depends on its position and the seed.
QByteArray testImage(int length, int seed)
{
    QByteArray image(length, '\0');
    for (int i = 0; i < length; ++i)
        image[i] = char((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    return image;
}

struct Progress
{
    int partType;
    int percent;
};

// One simulator, one link to it, a program configuration naming the simulator's adapter
// socket and the image key, and everything the controller reports.
class UpgradeRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_key = QByteArray(CryptRc2::KeyBytes, '\x5a');
        m_socket = m_dir.filePath(QStringLiteral("adapter.sock"));
        m_dump = m_dir.filePath(QStringLiteral("received"));
        QDir().mkpath(m_dump);
        const QString config = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[TimeOut]\ntimeout=2000\n[Package]\nkey=" + m_key.toHex() +
                "\n[Device]\nadapter=sim:" + QFile::encodeName(m_socket) + "\n");
        f.close();
        m_hadConfig = qEnvironmentVariableIsSet("KESTREL_CONFIG");
        m_previousConfig = qgetenv("KESTREL_CONFIG");
        qputenv("KESTREL_CONFIG", QFile::encodeName(config));

        ResultModel *hub = ResultModel::instance();
        m_connections << QObject::connect(hub, &ResultModel::signal_Processing_Changed,
                                          [this](ST_UpgradeProcessData p) {
                                              m_progress.append({p.partType, int(p.percent)});
                                              EXPECT_EQ(p.slot, -1);
                                          });
        m_connections << QObject::connect(
            hub, &ResultModel::signal_ResultModel_Changed, [this](bool ok, ST_ResultData r) {
                if (r.resultType == ResultCode::UpgradeFinished || r.resultType == ResultCode::AdapterOrProbe)
                    m_results.append({ok, r.resultType});
            });
    }

    void TearDown() override
    {
        for (const QMetaObject::Connection &c : m_connections)
            QObject::disconnect(c);
        m_link.reset();
        ControlDataModel::instance()->upgradePlan = UpgradePlan();
        if (m_hadConfig)
            qputenv("KESTREL_CONFIG", m_previousConfig);
        else
            qunsetenv("KESTREL_CONFIG");
    }

    // Starts the simulator with the given fault options and links to it.
    void startChassis(const QStringList &options = {})
    {
        m_sim = std::make_unique<SimProcess>(QStringList{"--control", m_socket, "--dump-images", m_dump} +
                                             options);
        ASSERT_TRUE(m_sim->started()) << m_sim->output().toStdString();
        m_link = std::make_shared<SerialportController>();
        m_link->setPortName(m_sim->pty().toStdString());
        ASSERT_TRUE(m_link->switchMode(0, true));
        ASSERT_TRUE(waitFor([this] { return m_link->handshakeOk(); }, 3000));
    }

    // Encrypts an image into the run's folder and returns the plan item for it.
    UpgradeFileItem item(const QString &fileName, const QByteArray &image, int partType)
    {
        QByteArray sealed;
        EXPECT_TRUE(CryptRc2::encrypt(image, m_key, sealed));
        const QString path = m_dir.filePath(fileName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sealed);
        UpgradeFileItem it;
        it.portName = m_sim->pty();
        it.moduleCode = QStringLiteral("01020304");
        it.filePath = path;
        it.cardType = 13;
        it.partType = partType;
        return it;
    }

    LinkMap links() const { return {{m_sim->pty(), m_link}}; }

    QByteArray received(int target, int index) const
    {
        QFile f(QDir(m_dump).filePath(QStringLiteral("target%1-index%2.bin").arg(target).arg(index)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QList<int> progressOf(int partType) const
    {
        QList<int> values;
        for (const Progress &p : m_progress) {
            if (p.partType == partType)
                values.append(p.percent);
        }
        return values;
    }

    bool waitForResult(int timeoutMs)
    {
        return waitFor([this] { return !m_results.isEmpty(); }, timeoutMs);
    }

    QTemporaryDir m_dir;
    QByteArray m_key;
    QString m_socket;
    QString m_dump;
    std::unique_ptr<SimProcess> m_sim;
    std::shared_ptr<SerialportController> m_link;
    QList<Progress> m_progress;
    QList<QPair<bool, int>> m_results;
    QList<QMetaObject::Connection> m_connections;
    QByteArray m_previousConfig;
    bool m_hadConfig = false;
};

TEST_F(UpgradeRunTest, WritesEveryImageRestartsTheBoardAndReportsSuccess)
{
    startChassis();
    const QByteArray fpga = testImage(2048, 1);
    const QByteArray ic1 = testImage(2049, 2);
    const QByteArray ic2 = testImage(4096, 3);
    const QByteArray ic3 = testImage(4096, 4);
    ControlDataModel::instance()->upgradePlan.files = {
        item("FPGA_A.dat", fpga, CommonType::FPGA), item("IC_00.dat", ic1, CommonType::IC1),
        item("IC_01.dat", ic2, CommonType::IC2), item("IC_02.dat", ic3, CommonType::IC3)};
    // The port was silent once; a finished run marks it linked.
    LinkRegistry::addSilent(m_sim->pty());

    MessageCapture log;
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    controller.writeDeviceInfo(0, QString()); // a second start while running is only logged
    EXPECT_EQ(log.startingWith("ControllerFirewareUpgrade::writeDeviceInfo upgrading...").size(), 1);

    ASSERT_TRUE(waitForResult(60000));
    ASSERT_EQ(m_results.size(), 1);
    EXPECT_TRUE(m_results[0].first);
    EXPECT_EQ(m_results[0].second, ResultCode::UpgradeFinished);
    EXPECT_FALSE(controller.isUpdating());

    // Start command targets and indexes, and the bytes intact.
    EXPECT_EQ(received(1, 0), fpga);
    EXPECT_EQ(received(4, 0), ic1);
    EXPECT_EQ(received(4, 1), ic2);
    EXPECT_EQ(received(256, 1), ic3);

    EXPECT_EQ(progressOf(CommonType::FPGA), (QList<int>{98, 100}));
    EXPECT_EQ(progressOf(CommonType::IC1), (QList<int>{98, 98, 100}));
    EXPECT_EQ(progressOf(CommonType::IC2), (QList<int>{50, 98, 100}));
    EXPECT_EQ(progressOf(CommonType::IC3), (QList<int>{50, 50, 100}));

    EXPECT_TRUE(log.startingWith("restart MCU").size() == 1);
    EXPECT_TRUE(m_link->isOpen()); // reopened after the restart
    EXPECT_EQ(LinkRegistry::find(m_sim->pty())->linkState, LinkRegistry::Linked);
}

struct FailureCase
{
    const char *name;
    QStringList simOptions;
    int minimumMs; // the failing block's wait runs out first
};

TEST_F(UpgradeRunTest, AFailedBlockEndsTheRunWithoutARestart)
{
    const FailureCase cases[] = {
        {"refused block", {"--refuse-block", "1:1"}, 5000},
        {"acknowledgement missing", {"--drop-ack", "0"}, 5000},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_results.clear();
        m_progress.clear();
        startChassis(c.simOptions);
        ControlDataModel::instance()->upgradePlan.files = {
            item("FPGA_A.dat", testImage(8192, 5), CommonType::FPGA),
            item("IC_00.dat", testImage(100, 6), CommonType::IC1)};
        MessageCapture log;
        ControllerFirewareUpgrade controller(links());
        QElapsedTimer clock;
        clock.start();
        controller.writeDeviceInfo(0, QString());
        ASSERT_TRUE(waitForResult(30000));
        EXPECT_GE(clock.elapsed(), c.minimumMs);
        ASSERT_EQ(m_results.size(), 1);
        EXPECT_FALSE(m_results[0].first);
        EXPECT_EQ(m_results[0].second, ResultCode::UpgradeFinished);
        EXPECT_EQ(log.startingWith("---------------nextSendPackage()----fail----").size(), 1);
        EXPECT_EQ(log.startingWith("sendUpgradeMessage(false)").size(), 1);
        EXPECT_TRUE(log.startingWith("restart MCU").isEmpty());
        EXPECT_TRUE(m_link->isOpen());                      // the adapter never closed it
        EXPECT_TRUE(progressOf(CommonType::IC1).isEmpty()); // the next item is not written
        EXPECT_FALSE(progressOf(CommonType::FPGA).contains(100));
    }
}

TEST_F(UpgradeRunTest, ATamperedImageFailsBeforeAnythingIsSent)
{
    startChassis();
    UpgradeFileItem tampered = item("FPGA_A.dat", testImage(4096, 7), CommonType::FPGA);
    QFile f(tampered.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray sealed = f.readAll();
    sealed[sealed.size() - 20] = char(sealed.at(sealed.size() - 20) ^ 0x01);
    f.seek(0);
    f.write(sealed);
    f.close();
    ControlDataModel::instance()->upgradePlan.files = {tampered};

    MessageCapture log;
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(5000));
    EXPECT_FALSE(m_results[0].first);
    EXPECT_TRUE(m_progress.isEmpty());
    EXPECT_EQ(log.startingWith("Decrypt file failed.").size(), 1);
    EXPECT_TRUE(QDir(m_dump).entryList(QDir::Files).isEmpty());
}

TEST_F(UpgradeRunTest, ItemsTheNormalPathRefusesFailTheRun)
{
    startChassis();
    struct Case
    {
        const char *name;
        std::function<void(UpgradeFileItem &)> spoil;
    };
    const Case cases[] = {
        {"module code of 7 characters",
         [](UpgradeFileItem &it) { it.moduleCode = QStringLiteral("0102030"); }},
        {"no port", [](UpgradeFileItem &it) { it.portName.clear(); }},
        {"not a .dat file", [](UpgradeFileItem &it) { it.filePath += QStringLiteral(".bin"); }},
        {"MCU image shorter than its header", [](UpgradeFileItem &it) { it.partType = CommonType::MCU; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_results.clear();
        UpgradeFileItem it = item("FPGA_A.dat", testImage(100, 8), CommonType::FPGA);
        c.spoil(it);
        ControlDataModel::instance()->upgradePlan.files = {it};
        ControllerFirewareUpgrade controller(links());
        controller.writeDeviceInfo(0, QString());
        ASSERT_TRUE(waitForResult(5000));
        EXPECT_FALSE(m_results[0].first);
    }
    EXPECT_TRUE(QDir(m_dump).entryList(QDir::Files).isEmpty());
}

TEST_F(UpgradeRunTest, AnEmptyPlanEndsSilently)
{
    startChassis();
    ControlDataModel::instance()->upgradePlan.files.clear();
    MessageCapture log;
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitFor([&] { return !log.startingWith("upgrade list is empty!").isEmpty(); }, 3000));
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(m_results.isEmpty());
    EXPECT_FALSE(controller.isUpdating());
}

TEST_F(UpgradeRunTest, DestroyingTheControllerStopsAWaitingRunPromptly)
{
    startChassis({"--drop-ack", "0"});
    ControlDataModel::instance()->upgradePlan.files = {
        item("FPGA_A.dat", testImage(4096, 9), CommonType::FPGA)};
    auto controller = std::make_unique<ControllerFirewareUpgrade>(links());
    controller->writeDeviceInfo(0, QString());
    // Into the block wait (the start command is followed by a one-second pause).
    ASSERT_TRUE(waitFor([this] { return !m_progress.isEmpty(); }, 5000));
    QElapsedTimer clock;
    clock.start();
    controller.reset();
    // The block wait has up to 5000 ms left; the destructor must not sit it out.
    EXPECT_LT(clock.elapsed(), 4000);
    // The item in flight fails; nothing is restarted.
    ASSERT_TRUE(waitForResult(1000));
    EXPECT_FALSE(m_results[0].first);
}

#endif // KESTREL_SIM_PATH

} // namespace
