// The upgrade controller: how images are cut into blocks, and whole runs against the
// chassis simulator (blocks, acknowledgements, refusals, the restart through the
// simulator's adapter socket).
#include "cli/chassisconnect.h"
#include "datamodel/controldatamodel.h"
#include "filecipher/cryptrc2.h"
#include "support/messagecapture.h"
#include "support/simprocess.h"
#include "support/testpaths.h"
#include "systemcomm/linkregistry.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/resultmodel.h"
#include "systemcontrol/shared/commontype.h"
#include "systemcontrol/upgraderunfixture.h"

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

// Each table row gives the plan's expected per-block lengths and progress values. Progress follows
// the share of the image covered so far, so 2048 of 4096 bytes gives 50 and ten blocks give 10 to
// 90. It never goes above 98, and IC3 stays at 50 for every block, its last one included.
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
    // SCOPED_TRACE puts the row's name into any failure message, so a broken row can be told apart
    // from the others.
    for (const BlockCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Block> blocks = ControllerFirewareUpgrade::planBlocks(c.length, c.partType);
        // ASSERT rather than EXPECT: on a size mismatch the whole test stops, so c.lengths[i] and
        // c.progress[i] below are never indexed past their ends.
        ASSERT_EQ(blocks.size(), c.lengths.size());
        // Running sum of the block lengths checked so far; each block must start exactly where the
        // one before it ended.
        int offset = 0;
        for (int i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].number, quint32(i));
            EXPECT_EQ(blocks[i].offset, offset);
            EXPECT_EQ(blocks[i].length, c.lengths[i]);
            EXPECT_EQ(blocks[i].progress, c.progress[i]);
            EXPECT_EQ(blocks[i].last, i == blocks.size() - 1);
            offset += blocks[i].length;
        }
        // The blocks must cover the whole image with no gap or overlap, e.g. 2048 + 1 for the
        // 2049-byte row.
        EXPECT_EQ(offset, c.length);
    }
    // A zero-length image gives no blocks at all, not a single empty block marked last.
    EXPECT_TRUE(ControllerFirewareUpgrade::planBlocks(0, CommonType::FPGA).isEmpty());
}

#ifdef KESTREL_HAS_SIM

using namespace UpgradeTesting;

// One run over four items, sized to hit the block-plan cases above: exactly one block, one byte
// over, two full blocks, and IC3.
TEST_F(UpgradeRunTest, WritesEveryImageRestartsTheBoardAndReportsSuccess)
{
    startChassis();
    const QByteArray fpga = testImage(2048, 1);
    const QByteArray ic1 = testImage(2049, 2);
    const QByteArray ic2 = testImage(4096, 3);
    const QByteArray ic3 = testImage(4096, 4);
    // The controller reads its items from the shared data model, so the plan must be in place
    // before writeDeviceInfo.
    ControlDataModel::instance()->upgradePlan.files = {
        item("FPGA_A.dat", fpga, CommonType::FPGA), item("IC_00.dat", ic1, CommonType::IC1),
        item("IC_01.dat", ic2, CommonType::IC2), item("IC_02.dat", ic3, CommonType::IC3)};
    // The port was silent once; a finished run marks it linked.
    LinkRegistry::addSilent(m_sim->pty());

    // Captures log messages from here on, so the counts below only see this run.
    MessageCapture log;
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    controller.writeDeviceInfo(0, QString()); // a second start while running is only logged
    // A single "upgrading..." line shows that the second call started no second run.
    EXPECT_EQ(log.startingWith("ControllerFirewareUpgrade::writeDeviceInfo upgrading...").size(), 1);

    ASSERT_TRUE(waitForResult(60000));
    // One result for the whole run, not one per item.
    ASSERT_EQ(m_results.size(), 1);
    EXPECT_TRUE(m_results[0].first);
    EXPECT_EQ(m_results[0].second, ResultCode::UpgradeFinished);
    // The worker clears the flag right after it has posted the result.
    EXPECT_TRUE(waitFor([&] { return !controller.isUpdating(); }, 2000));

    // Start command targets and indexes, and the bytes intact.
    EXPECT_EQ(received(1, 0), fpga);
    // IC1 and IC2 share target 4 and are told apart only by their index; IC3 goes to target 256
    // with index 1.
    EXPECT_EQ(received(4, 0), ic1);
    EXPECT_EQ(received(4, 1), ic2);
    EXPECT_EQ(received(256, 1), ic3);

    // Every progress notification of the run carries slot -1.
    for (const Progress &p : m_progress)
        EXPECT_EQ(p.slot, -1);
    // Each item's list is its block-plan values followed by a closing 100. For example, IC1's 2049
    // bytes make two blocks at 98, then 100.
    EXPECT_EQ(progressOf(CommonType::FPGA), (QList<int>{98, 100}));
    EXPECT_EQ(progressOf(CommonType::IC1), (QList<int>{98, 98, 100}));
    EXPECT_EQ(progressOf(CommonType::IC2), (QList<int>{50, 98, 100}));
    EXPECT_EQ(progressOf(CommonType::IC3), (QList<int>{50, 50, 100}));

    // One restart after all four items, not one per item.
    EXPECT_TRUE(log.startingWith("restart MCU").size() == 1);
    EXPECT_TRUE(m_link->isOpen()); // reopened after the restart
    // The port that addSilent registered as silent is Linked once the run has finished.
    EXPECT_EQ(LinkRegistry::find(m_sim->pty())->linkState, LinkRegistry::Linked);
}

// One way to make a block fail, given as simulator options, with the least time the run must take
// before it reports.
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
    // The fixture collects results and progress across the loop, so both are cleared to keep the
    // previous case's values out.
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_results.clear();
        m_progress.clear();
        startChassis(c.simOptions);
        ControlDataModel::instance()->upgradePlan.files = {
            // 8192 bytes makes four blocks, so the failure lands inside the first item; the second
            // item shows whether the run goes on afterwards.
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
        // A failed run still reports UpgradeFinished; only the first value tells success from
        // failure.
        EXPECT_EQ(m_results[0].second, ResultCode::UpgradeFinished);
        // The run stops at the first failed block, so the fail line appears exactly once.
        EXPECT_EQ(log.startingWith("---------------nextSendPackage()----fail----").size(), 1);
        // Logged by the worker right after the (queued) result.
        EXPECT_TRUE(waitFor([&] { return log.startingWith("sendUpgradeMessage(false)").size() == 1; }, 2000));
        EXPECT_TRUE(log.startingWith("restart MCU").isEmpty());
        EXPECT_TRUE(m_link->isOpen());                      // the adapter never closed it
        EXPECT_TRUE(progressOf(CommonType::IC1).isEmpty()); // the next item is not written
        // The failed item never gets its closing 100.
        EXPECT_FALSE(progressOf(CommonType::FPGA).contains(100));
    }
}

TEST_F(UpgradeRunTest, ATamperedImageFailsBeforeAnythingIsSent)
{
    startChassis();
    UpgradeFileItem tampered = item("FPGA_A.dat", testImage(4096, 7), CommonType::FPGA);
    // Flips the low bit of the byte 20 from the end of the stored file, in place, without changing
    // its length.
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
    // No progress at all: the decrypt check fails before the first block.
    EXPECT_TRUE(m_progress.isEmpty());
    EXPECT_EQ(log.startingWith("Decrypt file failed.").size(), 1);
    // Nothing reached the dump directory.
    EXPECT_TRUE(QDir(m_dump).entryList(QDir::Files).isEmpty());
}

TEST_F(UpgradeRunTest, ItemsTheNormalPathRefusesFailTheRun)
{
    startChassis();
    struct Case
    {
        const char *name;
        // Turns a valid item into one the run must refuse.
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
        // A valid 100-byte FPGA item, spoiled in one way per case; a new controller is made for
        // each case.
        UpgradeFileItem it = item("FPGA_A.dat", testImage(100, 8), CommonType::FPGA);
        c.spoil(it);
        ControlDataModel::instance()->upgradePlan.files = {it};
        ControllerFirewareUpgrade controller(links());
        controller.writeDeviceInfo(0, QString());
        ASSERT_TRUE(waitForResult(5000));
        EXPECT_FALSE(m_results[0].first);
    }
    // None of the four refused items got anything written.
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
    // The condition never holds, so this is a plain 100 ms pause that lets a late result arrive
    // before the check below.
    waitFor([] { return false; }, 100);
    // An empty plan posts no result at all, only the log line.
    EXPECT_TRUE(m_results.isEmpty());
    // The worker clears the flag right after it has posted the result.
    EXPECT_TRUE(waitFor([&] { return !controller.isUpdating(); }, 2000));
}

TEST_F(UpgradeRunTest, DestroyingTheControllerStopsAWaitingRunPromptly)
{
    // Uses the same option as the missing-acknowledgement case, so the run sits waiting on a
    // block.
    startChassis({"--drop-ack", "0"});
    ControlDataModel::instance()->upgradePlan.files = {
        item("FPGA_A.dat", testImage(4096, 9), CommonType::FPGA)};
    // Held in a unique_ptr so that reset() can destroy it while the run is under way.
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

#endif // KESTREL_HAS_SIM

} // namespace
