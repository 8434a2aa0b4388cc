// kestrel-sim's bootloader against an independent client: Debian's stm32flash writes,
// verifies, reads back and starts an image over the simulator's pseudo-terminal. Skipped
// where stm32flash is not installed.
#include "chassissimfixture.h"
#include "support/simcontrolclient.h"
#include "support/testpaths.h"

#include <QStandardPaths>

#ifdef KESTREL_HAS_SIM

namespace {

using namespace SimTesting;

constexpr int kImageSize = 10 * 1024;

// Varied bytes: no two neighbouring 256-byte chunks alike, every byte value present.
QByteArray testImage()
{
    QByteArray image(kImageSize, '\0');
    quint32 state = 0x12345678;
    for (int i = 0; i < image.size(); ++i) {
        state = state * 1103515245u + 12345u;
        image[i] = char(state >> 16);
    }
    return image;
}

class Stm32FlashConformanceTest : public ChassisSimTest
{
protected:
    // Runs stm32flash at 115200 8N1 on the simulator's line; its output on failure.
    ::testing::AssertionResult stm32flash(const QStringList &arguments)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(m_tool, QStringList{"-m", "8n1", "-b", "115200"} + arguments + QStringList{m_slavePath});
        if (!tool.waitForFinished(60000)) {
            tool.kill();
            tool.waitForFinished(3000);
            return ::testing::AssertionFailure()
                   << "stm32flash did not finish: " << tool.readAll().constData();
        }
        const QByteArray output = tool.readAll();
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            return ::testing::AssertionFailure() << "stm32flash " << arguments.join(' ').toStdString()
                                                 << " exited with " << tool.exitCode() << ":\n"
                                                 << output.constData();
        }
        return ::testing::AssertionSuccess();
    }

    QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_tool = QStandardPaths::findExecutable(QStringLiteral("stm32flash"));
};

TEST_F(Stm32FlashConformanceTest, WritesVerifiesReadsBackAndStartsAnImage)
{
    if (m_tool.isEmpty()) {
        GTEST_SKIP() << "stm32flash is not on PATH";
    }
    const QByteArray image = testImage();
    const QString imagePath = m_dir.filePath("image.bin");
    QFile imageFile(imagePath);
    ASSERT_TRUE(imageFile.open(QIODevice::WriteOnly));
    ASSERT_EQ(imageFile.write(image), image.size());
    imageFile.close();

    // Extended Erase of a page list, then the older Erase command over a paced line.
    const QStringList variants[] = {{}, {"--no-extended-erase", "--pace"}};
    for (const QStringList &variant : variants) {
        SCOPED_TRACE(variant.join(' ').toStdString());
        const QString dumpPath = m_dir.filePath("flash.bin");
        const QString readPath = m_dir.filePath("read.bin");
        const QString socketPath = m_dir.filePath("adapter.sock");
        ASSERT_TRUE(start(kNoStartLine +
                          QStringList{"--boot", "--dump-flash", dumpPath, "--control", socketPath} +
                          variant));
        // stm32flash opens the line itself.
        closeSlave();

        ASSERT_TRUE(stm32flash({"-w", imagePath, "-v", "-S", "0x08000000"}));
        // A second run finds the bootloader synchronised already.
        ASSERT_TRUE(stm32flash({"-r", readPath, "-S", QStringLiteral("0x08000000:%1").arg(kImageSize)}));
        EXPECT_TRUE(fileBytes(readPath) == image) << "read back " << fileBytes(readPath).size() << " bytes";
        EXPECT_TRUE(fileBytes(dumpPath) == image)
            << "flash dump of " << fileBytes(dumpPath).size() << " bytes";

        ASSERT_TRUE(stm32flash({"-g", "0x08000000"}));
        ControlClient control(socketPath);
        EXPECT_TRUE(
            control.modeAfter(SimAdapterProtocol::modeRequest(), SimAdapterProtocol::BoardMode::Normal));
        stop();
        QFile::remove(dumpPath);
        QFile::remove(readPath);
    }
}

} // namespace

#endif // KESTREL_HAS_SIM
