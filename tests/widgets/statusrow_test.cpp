// The status row under the pages: a failure stays until the same page succeeds or another
// page is shown; Apply on the alarm page confirms a save only when the file holds the
// values; help without a URL handler says where the manual is.
#include "widgets/mainwindowfixture.h"

#include "datamodel/usersettings.h"
#include "widgets/spinbox.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QSettings>

#if defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

namespace {

using WindowTesting::MainWindowTest;
using WindowTesting::versionedImage;

TEST_F(MainWindowTest, AFailureStaysUntilTheSamePageSucceedsOrAnotherPageIsShown)
{
    startWindow();
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    child<QPushButton>("navFirmware")->click();

    const QList<QPair<QString, QByteArray>> images{{"FPGA_A.dat", versionedImage("F2.0.0", 3000, 1)}};
    const QString good = pack(images);
    // An image changed after packing: its hash no longer matches, the package is refused.
    const QString bad = pack(images);
    QFile image(QDir(bad).filePath("FPGA_A.dat"));
    ASSERT_TRUE(image.open(QIODevice::ReadWrite));
    QByteArray bytes = image.readAll();
    ASSERT_FALSE(bytes.isEmpty());
    bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5A);
    ASSERT_TRUE(image.seek(0));
    ASSERT_EQ(image.write(bytes), bytes.size());
    image.close();

    const auto refused = [&] {
        return statusText().startsWith(QStringLiteral("Package refused: ")) && statusStyle().contains("red");
    };
    ASSERT_TRUE(choosePackage(bad));
    ASSERT_TRUE(refused()) << statusText().toStdString();
    // The refusal is not a passing tip: it stays while nothing else happens.
    QTest::qWait(300);
    EXPECT_TRUE(refused()) << statusText().toStdString();

    // A later success of the same page takes it away.
    ASSERT_TRUE(choosePackage(good));
    EXPECT_EQ(statusText(), QString());
    EXPECT_TRUE(part(1)->selectable);

    // Another page starts without it, and it does not come back with the page.
    ASSERT_TRUE(choosePackage(bad));
    ASSERT_TRUE(refused()) << statusText().toStdString();
    child<QPushButton>("navOutput")->click();
    EXPECT_EQ(statusText(), QString());
    child<QPushButton>("navFirmware")->click();
    EXPECT_EQ(statusText(), QString());

    // Pressing the page's own button again keeps the text.
    ASSERT_TRUE(choosePackage(bad));
    child<QPushButton>("navFirmware")->click();
    EXPECT_TRUE(refused()) << statusText().toStdString();
}

TEST_F(MainWindowTest, ApplySaysSavedOnlyWhenTheFileHoldsTheValues)
{
    startWindow();
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    child<QPushButton>("navAlarm")->click();
    auto *apply = child<QPushButton>("applyButton");
    ASSERT_TRUE(apply->isVisible());
    child<SpinBox>("cpuNormalSpin")->setValue(55);
    child<SpinBox>("cpuLevelSpin")->setValue(77);
    child<QCheckBox>("gpuCheck")->setChecked(false);

    apply->click();
    EXPECT_EQ(statusText(), QStringLiteral("Alarm settings saved"));
    EXPECT_TRUE(statusStyle().contains("green"));
    const QString file = UserSettings().filePath(); // under the test's XDG_DATA_HOME
    ASSERT_TRUE(file.startsWith(m_dir.filePath("data/"))) << file.toStdString();
    {
        QSettings written(file, QSettings::IniFormat);
        EXPECT_EQ(written.value("CPU/normal").toInt(), 55) << file.toStdString();
        EXPECT_EQ(written.value("CPU/level").toInt(), 77);
        EXPECT_EQ(written.value("GPU/check").toString(), QStringLiteral("false"));
    }

    // A folder where the file should be: nothing can be written, and the row says so.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    m_window->button3_clicked();
    EXPECT_EQ(statusText(), QStringLiteral("Alarm settings could not be saved to ") + file);
    EXPECT_TRUE(statusStyle().contains("red"));

    child<QPushButton>("navSelfCheck")->click();
    EXPECT_EQ(statusText(), QString());
}

TEST_F(MainWindowTest, HelpWithoutAUrlHandlerNamesTheManual)
{
    // The offscreen platform has no URL handler, as a desktop without xdg-open.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "only the offscreen platform is sure to have no URL handler";
    startWindow();
    child<QPushButton>("navHelp")->click();
    const QString manual = QDir(TestPaths::binDir()).filePath("Manual/Kestrel_Manual_EN.html");
    EXPECT_EQ(statusText(), QStringLiteral("No program is set up to open the manual; it is at ") + manual);
    EXPECT_TRUE(statusStyle().contains("red"));
}

} // namespace

#endif
