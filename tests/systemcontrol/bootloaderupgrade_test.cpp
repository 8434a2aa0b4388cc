// Microcontroller images through the board's serial bootloader, and the probe of a silent
// port, against the chassis simulator (its adapter socket switches the board).
#include "support/messagecapture.h"
#include "support/simcontrolclient.h"
#include "support/testimages.h"
#include "support/testpaths.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/lefield.h"
#include "systemcomm/linkregistry.h"
#include "systemcontrol/stm32bootloaderclient.h"
#include "systemcontrol/upgraderunfixture.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(Stm32BootloaderFrames, AddressAndDataCarryTheirChecksums)
{
    EXPECT_EQ(Stm32BootloaderClient::addressFrame(0x08000000).toHex(), "0800000008");
    EXPECT_EQ(Stm32BootloaderClient::addressFrame(0x08000100).toHex(), "0800010009");
    // One byte padded to 256 with 0xFF: the count byte, the data, then the XOR of all.
    const QByteArray frame = Stm32BootloaderClient::dataFrame(QByteArray(1, '\x12'));
    ASSERT_EQ(frame.size(), 258);
    EXPECT_EQ(quint8(frame.at(0)), 0xFF);
    EXPECT_EQ(quint8(frame.at(1)), 0x12);
    EXPECT_EQ(frame.mid(2, 255), QByteArray(255, char(0xFF)));
    char check = 0;
    for (char c : frame.left(257))
        check = char(check ^ c);
    EXPECT_EQ(frame.at(257), check);
    EXPECT_EQ(Stm32BootloaderClient::chunkCount(512), 2);
    EXPECT_EQ(Stm32BootloaderClient::chunkCount(513), 3);
}

#ifdef KESTREL_HAS_SIM

using namespace UpgradeTesting;

// Header (length of the program, little-endian) and program.
QByteArray mcuImage(quint32 headerLength, const QByteArray &program)
{
    QByteArray header(256, '\0');
    int next = 0;
    writeLeField(header, 0, 4, headerLength, next);
    return header + program;
}

QByteArray versionedProgram(int length, const QByteArray &version)
{
    // A whole program: the board starts it after the restart.
    QByteArray program = testImage(length, 11);
    const QByteArray marker =
        "KESTREL-VERSION=" + version + '\0' + "KESTREL-LENGTH=" + QByteArray::number(length) + '\0';
    program.replace(16, marker.size(), marker);
    return program;
}

class BootloaderUpgradeTest : public UpgradeRunTest
{
protected:
    void startBootChassis(const QStringList &options = {}, bool greet = true)
    {
        m_flash = m_dir.filePath(QStringLiteral("flash.bin"));
        startChassis(QStringList{"--dump-flash", m_flash} + options, greet);
    }

    QByteArray flash() const
    {
        QFile f(m_flash);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QByteArray boardMode()
    {
        SimTesting::ControlClient control(m_socket);
        return control.exchange(SimAdapterProtocol::modeRequest()).trimmed();
    }

    QByteArray control(const QByteArray &request)
    {
        SimTesting::ControlClient client(m_socket);
        return client.exchange(request);
    }

    UpgradeFileItem mcuItem(const QByteArray &image) { return item("MCU_A.dat", image, CommonType::MCU); }

    QList<int> mcuProgress() const
    {
        QList<int> values;
        for (const Progress &p : m_progress) {
            EXPECT_EQ(p.slot, 0);
            EXPECT_TRUE(p.progressFlag);
            values.append(p.percent);
        }
        return values;
    }

    QString m_flash;
};

TEST_F(BootloaderUpgradeTest, WritesTheProgramAndRestartsIntoIt)
{
    startBootChassis();
    const QByteArray program = versionedProgram(512, "M7.7.7");
    ControlDataModel::instance()->upgradePlan.files = {mcuItem(mcuImage(512, program))};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(90000));
    EXPECT_TRUE(m_results[0].first);
    EXPECT_EQ(m_results[0].second, ResultCode::UpgradeFinished);
    // Two chunks written, then read back: the bar runs on through the read-back.
    EXPECT_EQ(mcuProgress(), (QList<int>{25, 50, 75, 100}));
    EXPECT_EQ(controller.lastVerification(),
              QList<ControllerFirewareUpgrade::Verified>{ControllerFirewareUpgrade::Verified::Yes});
    EXPECT_EQ(flash(), program);
    EXPECT_EQ(boardMode(), "OK normal");
    EXPECT_TRUE(m_link->isOpen());
}

TEST_F(BootloaderUpgradeTest, OneBytePaddedAndTheEraseFallback)
{
    // An older bootloader without Extended Erase; a program of a single byte.
    startBootChassis({"--no-extended-erase"});
    MessageCapture log;
    ControlDataModel::instance()->upgradePlan.files = {mcuItem(mcuImage(1, QByteArray(1, '\x42')))};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(90000));
    EXPECT_TRUE(m_results[0].first);
    EXPECT_EQ(mcuProgress(), (QList<int>{50, 100}));
    EXPECT_EQ(flash(), QByteArray(1, '\x42') + QByteArray(255, char(0xFF)));
    EXPECT_EQ(log.startingWith("Extended Erase not acknowledged").size(), 1);
}

TEST_F(BootloaderUpgradeTest, ARefusedChunkEndsTheRunInTheBootloader)
{
    startBootChassis({"--nack-chunk", "1"});
    MessageCapture log;
    ControlDataModel::instance()->upgradePlan.files = {
        mcuItem(mcuImage(768, testImage(768, 3))), item("FPGA_A.dat", testImage(100, 4), CommonType::FPGA)};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(60000));
    EXPECT_FALSE(m_results[0].first);
    EXPECT_EQ(mcuProgress(), QList<int>{16}); // the first chunk went through (half the bar is the read-back)
    EXPECT_TRUE(log.startingWith("restart MCU").isEmpty());
    EXPECT_EQ(boardMode(), "OK bootloader");
    // The board stays in its bootloader, so no device-link frame may reach it.
    EXPECT_FALSE(m_link->isOpen());
    EXPECT_FALSE(m_link->sendData(buildEmbFrame(false, EmbCommand::Version, QByteArray::fromHex("000100"))));
}

// The flash keeps a wrong byte while every write is acknowledged: the read-back finds it,
// the part fails at its own step naming the address and both bytes, and the board stays in
// its bootloader with its link closed, ready for another run.
TEST_F(BootloaderUpgradeTest, AWrongByteInTheFlashFailsTheVerify)
{
    startBootChassis({"--flash-wrong-byte", "0x08000105", "--verbose"});
    // Byte 0x105 of this program is (0x105 * 13 + 7) & 0xFF = 0x48; the flash keeps 0x49.
    const QByteArray program = TestImages::versionedImage("M8.0.0", 600, 7);
    ASSERT_EQ(quint8(program.at(0x105)), 0x48);
    ControlDataModel::instance()->upgradePlan.files = {mcuItem(TestImages::mcuImage(program))};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(60000));
    EXPECT_FALSE(m_results[0].first);
    EXPECT_EQ(m_results[0].second, ResultCode::UpgradeFinished);
    const ControllerFirewareUpgrade::Failure failure = controller.lastFailure();
    EXPECT_EQ(failure.step, QStringLiteral("MCU verify"));
    EXPECT_TRUE(failure.message.startsWith(
        QStringLiteral("the flash at 0x08000105 holds 0x49 where 0x48 was written")))
        << failure.message.toStdString();
    EXPECT_EQ(controller.lastVerification(),
              QList<ControllerFirewareUpgrade::Verified>{ControllerFirewareUpgrade::Verified::No});
    // Written whole (three chunks, 50 % of the bar), read back up to the second chunk.
    EXPECT_EQ(mcuProgress(), (QList<int>{21, 42, 50, 71}));
    EXPECT_EQ(boardMode(), "OK bootloader");
    EXPECT_FALSE(m_link->isOpen());
    EXPECT_FALSE(m_link->sendData(buildEmbFrame(false, EmbCommand::Version, QByteArray::fromHex("000100"))));

    // On the wire, as the board received them: Read Memory and its complement, the address
    // with its XOR, then N - 1 = 255 with its complement; the second chunk at 0x08000100.
    const QString sim = m_sim->log();
    int at = 0;
    for (const char *request : {"in bootloader 11 ee", "in bootloader 08 00 00 00 08", "in bootloader ff 00",
                                "in bootloader 11 ee", "in bootloader 08 00 01 00 09", "in bootloader ff 00"}) {
        at = sim.indexOf(QLatin1String(request), at);
        ASSERT_GE(at, 0) << request << "\n" << sim.right(3000).toStdString();
        at += 1;
    }
}

// Bytes the firmware sent just before the switch wait in the line; they are no answer of
// the bootloader, and the upgrade of a good board goes through.
TEST_F(BootloaderUpgradeTest, BytesSentBeforeTheSwitchAreNotTakenForTheAnswer)
{
    startBootChassis({"--chatter-before-reset", "app: going down\r\n"});
    const QByteArray program = testImage(300, 8);
    ControlDataModel::instance()->upgradePlan.files = {mcuItem(mcuImage(300, program))};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(90000));
    EXPECT_TRUE(m_results[0].first);
    EXPECT_EQ(m_results[0].second, ResultCode::UpgradeFinished);
    EXPECT_EQ(flash(), program + QByteArray(212, char(0xFF)));
    EXPECT_TRUE(m_sim->log().contains(QStringLiteral("before the reset")));
}

// Two chassis behind two adapters: the upgrade of one switches only its own board.
TEST_F(BootloaderUpgradeTest, OnlyTheAdapterOfTheChosenPortIsSwitched)
{
    const QString otherSocket = m_dir.filePath(QStringLiteral("other.sock"));
    SimProcess other({"--control", otherSocket});
    ASSERT_TRUE(other.started());
    // The other chassis' socket first: it must be asked which port it serves and left alone.
    writeConfig(QStringLiteral("sim:%1,%2").arg(otherSocket, m_socket));
    startBootChassis();
    const QByteArray program = testImage(512, 9);
    ControlDataModel::instance()->upgradePlan.files = {mcuItem(mcuImage(512, program))};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(90000));
    EXPECT_TRUE(m_results[0].first);
    EXPECT_EQ(flash(), program);
    EXPECT_TRUE(m_sim->log().contains(QStringLiteral("board now in mode bootloader")));
    // The other board never changed state.
    EXPECT_FALSE(other.log().contains(QStringLiteral("board now in mode")));
    SimTesting::ControlClient otherControl(otherSocket);
    EXPECT_EQ(otherControl.exchange(SimAdapterProtocol::modeRequest()), QByteArray("OK normal\n"));
}

// Every image written, but the adapter that restarts the board is gone: a result of its
// own, and the port is not marked linked.
TEST_F(BootloaderUpgradeTest, AFailedRestartIsReportedAsSuch)
{
    startChassis({}, false);
    ASSERT_TRUE(m_link->switchMode(0, false)); // silent until now: a registry entry of its own
    LinkRegistry::addSilent(m_sim->pty());
    writeConfig(QStringLiteral("sim:") + m_dir.filePath(QStringLiteral("gone.sock")));
    ControlDataModel::instance()->upgradePlan.files = {
        item("FPGA_A.dat", testImage(3000, 4), CommonType::FPGA)};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(30000));
    ASSERT_EQ(m_results.size(), 1);
    EXPECT_FALSE(m_results[0].first);
    EXPECT_EQ(m_results[0].second, ResultCode::UpgradeRestartFailed);
    EXPECT_EQ(received(1, 0), testImage(3000, 4)); // the image itself went in
    EXPECT_EQ(LinkRegistry::find(m_sim->pty())->linkState, LinkRegistry::Silent);
}

// After a good upgrade every registry entry of the port is linked, not only the newest.
TEST_F(BootloaderUpgradeTest, AfterTheUpgradeEveryEntryOfThePortIsLinked)
{
    startChassis({}, false);
    ASSERT_TRUE(m_link->switchMode(0, false));
    LinkRegistry::addSilent(m_sim->pty());
    LinkRegistry::addSilent(m_sim->pty());
    ControlDataModel::instance()->upgradePlan.files = {
        item("FPGA_A.dat", testImage(100, 4), CommonType::FPGA)};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(30000));
    EXPECT_TRUE(m_results[0].first);
    for (const LinkRegistry::Entry &entry : LinkRegistry::entries()) {
        if (entry.portName == m_sim->pty()) {
            EXPECT_EQ(entry.linkState, LinkRegistry::Linked) << entry.linkIndex;
        }
    }
}

TEST_F(BootloaderUpgradeTest, BadImagesFailBeforeTheAdapterIsTouched)
{
    startBootChassis();
    const struct
    {
        const char *name;
        QByteArray image;
    } cases[] = {
        {"header length 0", mcuImage(0, testImage(64, 1))},
        {"header length beyond the flash", mcuImage(0x80000 - 255, testImage(64, 1))},
        {"no program after the header", QByteArray(256, '\x01')},
        // The flash would be erased for a write that cannot end.
        {"program larger than the flash, header claiming 64 bytes", mcuImage(64, testImage(0x80000, 1))},
        {"header claiming more than the program", mcuImage(65, testImage(64, 1))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_results.clear();
        ControlDataModel::instance()->upgradePlan.files = {mcuItem(c.image)};
        ControllerFirewareUpgrade controller(links());
        controller.writeDeviceInfo(0, QString());
        ASSERT_TRUE(waitForResult(5000));
        EXPECT_FALSE(m_results[0].first);
        EXPECT_TRUE(m_link->isOpen()); // the adapter step would have closed it
        EXPECT_EQ(boardMode(), "OK normal");
    }
}

TEST_F(BootloaderUpgradeTest, AdapterFailures)
{
    // No adapter behind the setting: the item fails on entering the bootloader.
    startBootChassis();
    writeConfig(QStringLiteral("sim:/no/such/socket"));
    {
        MessageCapture log;
        ControlDataModel::instance()->upgradePlan.files = {mcuItem(mcuImage(300, testImage(300, 5)))};
        ControllerFirewareUpgrade controller(links());
        controller.writeDeviceInfo(0, QString());
        ASSERT_TRUE(waitForResult(10000));
        EXPECT_FALSE(m_results[0].first);
        EXPECT_EQ(m_results[0].second, ResultCode::UpgradeFinished);
        EXPECT_EQ(log.startingWith("open ISP failed!").size(), 1);
    }

    // An adapter that is not prepared: reported, nothing written to it, the board left
    // running its firmware.
    m_results.clear();
    writeConfig(QStringLiteral("sim:") + m_socket);
    startBootChassis({"--adapter-unprepared"});
    {
        ControlDataModel::instance()->upgradePlan.files = {mcuItem(mcuImage(300, testImage(300, 5)))};
        ControllerFirewareUpgrade controller(links());
        controller.writeDeviceInfo(0, QString());
        ASSERT_TRUE(waitForResult(10000));
        EXPECT_FALSE(m_results[0].first);
        EXPECT_EQ(m_results[0].second, ResultCode::AdapterNotPrepared);
        EXPECT_EQ(control(SimAdapterProtocol::preparedRequest()), "OK unprepared\n");
        EXPECT_EQ(boardMode(), "OK normal");
    }

    // The operator's explicit request prepares it; it must be replugged before it works.
    m_results.clear();
    {
        ControllerFirewareUpgrade controller(links());
        QSignalSpy results(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed);
        controller.writeDeviceInfo(ControllerFirewareUpgrade::CodePrepareAdapter, m_sim->pty());
        ASSERT_EQ(results.size(), 1);
        EXPECT_TRUE(results.at(0).at(0).toBool());
        const ST_ResultData r = results.at(0).at(1).value<ST_ResultData>();
        EXPECT_EQ(r.resultType, ResultCode::AdapterOrProbe);
        EXPECT_EQ(r.portName, m_sim->pty());
        EXPECT_EQ(control(SimAdapterProtocol::preparedRequest()), "OK prepared kstr\n");
        EXPECT_EQ(boardMode(), "OK normal");
    }
}

// kestrel-cli --prepare-adapter: the run prepares an unprepared adapter and asks for the replug.
TEST_F(BootloaderUpgradeTest, PreparationAllowedForTheRunPreparesAndAsksForAReplug)
{
    startBootChassis({"--adapter-unprepared"});
    ControllerFirewareUpgrade::setAdapterPreparationAllowed(true);
    MessageCapture log;
    ControlDataModel::instance()->upgradePlan.files = {mcuItem(mcuImage(300, testImage(300, 5)))};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    const bool finished = waitForResult(10000);
    ControllerFirewareUpgrade::setAdapterPreparationAllowed(false);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(m_results[0].first);
    EXPECT_EQ(m_results[0].second, ResultCode::AdapterOrProbe);
    // Logged by the worker right after the (queued) result.
    EXPECT_TRUE(waitFor([&] { return log.startingWith("sendRebootMessage").size() == 1; }, 2000));
    EXPECT_EQ(control(SimAdapterProtocol::preparedRequest()), "OK prepared kstr\n");
    EXPECT_EQ(boardMode(), "OK normal");
}

TEST_F(BootloaderUpgradeTest, TheProbeIdentifiesTheBoardInItsBootloader)
{
    struct Case
    {
        const char *bootId;
        bool capture;
        bool backplane;
    };
    const Case cases[] = {{"capture", true, false}, {"backplane", false, true}, {"none", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bootId);
        startBootChassis({"--boot", "--boot-id", c.bootId}, false);
        FirewareModel &model = ControlDataModel::instance()->firewareModel;
        model.setCapturePrograms({FirewareModel::defaultCaptureCard()});
        ProgramInfo backplane;
        backplane.setCardType(6);
        model.setPrograms({backplane});

        QSignalSpy captureSpy(ResultModel::instance(), &ResultModel::signal_UpdateVideoCapturePort);
        QSignalSpy backplaneSpy(ResultModel::instance(), &ResultModel::signal_UpdateBackboardPort);
        ControllerFirewareUpgrade controller(links());
        EXPECT_TRUE(controller.probeSilentPort(m_sim->pty()));
        waitFor([] { return false; }, 300); // the answers are relayed through the event loop
        EXPECT_EQ(captureSpy.count(), c.capture ? 1 : 0);
        EXPECT_EQ(backplaneSpy.count(), c.backplane ? 1 : 0);
        if (c.capture) {
            EXPECT_EQ(model.capturePrograms().first().portName(), m_sim->pty());
        }
        if (c.backplane) {
            EXPECT_EQ(model.programs().first().portName(), m_sim->pty());
        }
        EXPECT_EQ(boardMode(), "OK normal"); // restarted into its firmware
        EXPECT_TRUE(m_link->isOpen());       // reopened in normal mode
        model.setPrograms({});
        model.setCapturePrograms({});
    }
}

TEST_F(BootloaderUpgradeTest, TheAdapterRequestSwitchesTheBoardAndReopensThePort)
{
    startBootChassis({"--boot"}, false);
    ControllerFirewareUpgrade controller(links());
    // The probe makes the simulator's port the controller's current one and leaves the
    // board running its firmware.
    ASSERT_TRUE(controller.probeSilentPort(m_sim->pty()));
    ASSERT_EQ(boardMode(), "OK normal");
    int flag = 0;
    emit ResultModel::instance()->signal_controlISP(true, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(boardMode(), "OK bootloader");
    // A board in its bootloader gets no device-link frame: its port stays closed.
    EXPECT_FALSE(m_link->isOpen());
    emit ResultModel::instance()->signal_controlISP(false, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(boardMode(), "OK normal");
    EXPECT_TRUE(m_link->isOpen());
}

TEST_F(BootloaderUpgradeTest, TheAdapterRequestWithoutAChosenPortUsesTheLinkedPort)
{
    startChassis();
    ControllerFirewareUpgrade controller(links());
    int flag = 0;
    emit ResultModel::instance()->signal_controlISP(false, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(boardMode(), "OK normal");
    EXPECT_TRUE(m_link->isOpen());
    EXPECT_TRUE(m_sim->log().contains(QStringLiteral("board now in mode")));
}

// Adapter requests that must not reach any board: during a run (the run owns the adapter
// and the link), with no linked port to fall back on, and a probe of a port without a link.
TEST_F(BootloaderUpgradeTest, AdapterRequestsThatAreRefusedSwitchNothing)
{
    // A chassis that never answered, tried first while no port of the process is linked:
    // there is no port to fall back on.
    startChassis({}, false);
    {
        ControllerFirewareUpgrade controller(links());
        int flag = 0;
        emit ResultModel::instance()->signal_controlISP(true, flag);
        EXPECT_EQ(flag, -1);
        // A port the controller has no link for: the adapter is not even created.
        EXPECT_FALSE(controller.probeSilentPort(QStringLiteral("/dev/pts/no-such-link")));
    }
    EXPECT_EQ(boardMode(), "OK normal");
    EXPECT_FALSE(m_sim->log().contains(QStringLiteral("board now in mode")));

    // A run held up by a block whose acknowledgement never comes.
    startChassis({"--drop-ack", "1"});
    ControlDataModel::instance()->upgradePlan.files = {
        item("FPGA_A.dat", testImage(5000, 4), CommonType::FPGA)};
    {
        ControllerFirewareUpgrade controller(links());
        controller.writeDeviceInfo(0, QString());
        ASSERT_TRUE(waitFor([this] { return !m_progress.isEmpty(); }, 10000));
        int flag = 0;
        emit ResultModel::instance()->signal_controlISP(true, flag);
        EXPECT_EQ(flag, -1);
        EXPECT_EQ(boardMode(), "OK normal");
        EXPECT_FALSE(controller.probeSilentPort(m_sim->pty()));
        ASSERT_TRUE(waitForResult(15000));
    }
    EXPECT_FALSE(m_sim->log().contains(QStringLiteral("board now in mode")));
}

// An image file replaced after its package was checked: the run refuses it before the
// adapter or the link is used, on both paths.
TEST_F(BootloaderUpgradeTest, AnImageChangedSinceThePackageCheckIsNotSent)
{
    struct Row
    {
        const char *name;
        const char *file;
        int partType;
    };
    const Row rows[] = {{"FPGA, normal path", "FPGA_A.dat", CommonType::FPGA},
                        {"MCU, bootloader path", "MCU_A.dat", CommonType::MCU}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        m_results.clear();
        startBootChassis();
        const QByteArray checked = mcuImage(300, testImage(300, 5));
        UpgradeFileItem checkedItem = item(row.file, checked, row.partType);
        QFile file(checkedItem.filePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        checkedItem.sha256 =
            QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        file.close();
        item(row.file, mcuImage(300, testImage(300, 6)), row.partType); // the same file, other bytes

        ControlDataModel::instance()->upgradePlan.files = {checkedItem};
        ControllerFirewareUpgrade controller(links());
        controller.writeDeviceInfo(0, QString());
        ASSERT_TRUE(waitForResult(10000));
        EXPECT_FALSE(m_results[0].first);
        EXPECT_TRUE(controller.lastFailure().step.endsWith(QStringLiteral("image check")))
            << controller.lastFailure().step.toStdString();
        // The failure names its image's card and part, for the window to mark.
        EXPECT_EQ(controller.lastFailure().cardType, 13);
        EXPECT_EQ(controller.lastFailure().partType, row.partType);
        EXPECT_TRUE(received(1, 0).isEmpty());
        EXPECT_TRUE(flash().isEmpty());
        EXPECT_EQ(boardMode(), "OK normal");
        EXPECT_FALSE(m_sim->log().contains(QStringLiteral("board now in mode")));
    }
}

#endif // KESTREL_HAS_SIM

} // namespace
