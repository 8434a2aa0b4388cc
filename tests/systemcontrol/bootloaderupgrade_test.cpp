// Microcontroller images through the board's serial bootloader, and the probe of a silent
// port, against the chassis simulator (its adapter socket switches the board).
#include "support/messagecapture.h"
#include "systemcomm/lefield.h"
#include "systemcomm/simcontrolclient.h"
#include "systemcontrol/stm32bootloaderclient.h"
#include "systemcontrol/upgraderunfixture.h"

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

#ifdef KESTREL_SIM_PATH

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
    QByteArray program = testImage(length, 11);
    const QByteArray marker = "KESTREL-VERSION=" + version + '\0';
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
    EXPECT_EQ(mcuProgress(), (QList<int>{50, 100}));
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
    EXPECT_EQ(mcuProgress(), QList<int>{100});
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
    EXPECT_EQ(mcuProgress(), QList<int>{33}); // the first chunk went through
    EXPECT_TRUE(log.startingWith("restart MCU").isEmpty());
    EXPECT_EQ(boardMode(), "OK bootloader");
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

    // An adapter that first has to be prepared: the operator is asked to replug it.
    m_results.clear();
    writeConfig(QStringLiteral("sim:") + m_socket);
    startBootChassis({"--adapter-unprepared"});
    MessageCapture log;
    ControlDataModel::instance()->upgradePlan.files = {mcuItem(mcuImage(300, testImage(300, 5)))};
    ControllerFirewareUpgrade controller(links());
    controller.writeDeviceInfo(0, QString());
    ASSERT_TRUE(waitForResult(10000));
    EXPECT_TRUE(m_results[0].first);
    EXPECT_EQ(m_results[0].second, ResultCode::AdapterOrProbe);
    EXPECT_EQ(log.startingWith("sendRebootMessage").size(), 1);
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
    EXPECT_TRUE(m_link->isOpen());
}

#endif // KESTREL_SIM_PATH

} // namespace
