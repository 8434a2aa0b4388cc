// The firmware page names who signed the chosen package, under its path; a package the
// configuration does not trust offers nothing and the status line says why.
#include "mainwindowfixture.h"
#include "support/testpaths.h"

#include <QLineEdit>

#if defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

namespace {

using WindowTesting::MainWindowTest;
using TestImages::versionedImage;

// A key pair from kestrel-pack: the secret key file, and the public key entry in *entry.
QString newKey(const QString &prefix, const QString &name, QString *entry)
{
    QProcess p;
    p.start(TestPaths::pack(), {"--gen-key", prefix, "--key-name", name});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile pub(prefix + ".pub");
    EXPECT_TRUE(pub.open(QIODevice::ReadOnly));
    *entry = QString::fromUtf8(pub.readAll()).trimmed();
    return prefix + ".key";
}

TEST_F(MainWindowTest, TheSignerLabelNamesTheKeyOfTheChosenPackage)
{
    QString vendor;
    QString stranger;
    const QString vendorKey = newKey(m_dir.filePath("vendor"), "Acme Firmware", &vendor);
    const QString strangerKey = newKey(m_dir.filePath("stranger"), "Stranger", &stranger);
    // Unsigned packages stay allowed beside the trusted key only because the line says so.
    startWindow({}, "[Package]\ntrustedKeys=" + vendor.toUtf8() + "\nallowUnsigned=true\n");
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    QMetaObject::invokeMethod(m_window.get(), "button_up_clicked"); // the firmware page
    auto *signer = child<QLabel>("packageSignerLabel");
    ASSERT_NE(signer, nullptr);
    EXPECT_TRUE(signer->text().isEmpty());

    const QList<QPair<QString, QByteArray>> images{{"FPGA_A.dat", versionedImage("F2.0.0", 4000, 1)}};
    ASSERT_TRUE(choosePackage(pack(images, {"--sign-key", vendorKey})));
    EXPECT_EQ(signer->text(), QStringLiteral("Signed by: Acme Firmware"));
    QTest::qWait(50); // lay the page out
    EXPECT_TRUE(signer->isVisible());
    EXPECT_TRUE(part(1)->checked); // the FPGA image is offered
    // The label sits under the path field, starting where it starts.
    const auto *path = child<QLineEdit>("packagePathEdit");
    EXPECT_EQ(signer->mapTo(m_window.get(), QPoint()).x(), path->mapTo(m_window.get(), QPoint()).x());
    EXPECT_GT(signer->mapTo(m_window.get(), QPoint()).y(), path->mapTo(m_window.get(), QPoint()).y());

    ASSERT_TRUE(choosePackage(pack(images)));
    EXPECT_EQ(signer->text(), QStringLiteral("Unsigned package"));

    // Signed, but not by a trusted key: refused, nothing offered, the reason on show.
    ASSERT_TRUE(choosePackage(pack(images, {"--sign-key", strangerKey})));
    EXPECT_TRUE(signer->text().isEmpty()) << signer->text().toStdString();
    EXPECT_FALSE(part(1)->checked);
    EXPECT_TRUE(
        statusText().startsWith(QStringLiteral("Package refused: the package is signed with a key that "
                                               "is not trusted")))
        << statusText().toStdString();
    EXPECT_TRUE(statusStyle().contains("red"));
    // The whole reason, fingerprint and remedy, stays readable under the tree, wrapped,
    // where the one-line status row cuts it.
    auto *notice = child<QLabel>("firmwareNoticeLabel");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), statusText());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("(fingerprint ")));
    EXPECT_TRUE(
        notice->text().contains(QStringLiteral("; add the vendor's public key to Package/trustedKeys")))
        << notice->text().toStdString();
    QTest::qWait(50);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_LE(notice->heightForWidth(notice->width()), notice->height());
    EXPECT_LE(notice->mapTo(m_window.get(), QPoint(0, notice->height())).y(),
              child<QWidget>("statusRow")->mapTo(m_window.get(), QPoint()).y());

    // The next package, a good one, clears both.
    ASSERT_TRUE(choosePackage(pack(images, {"--sign-key", vendorKey})));
    EXPECT_TRUE(statusText().isEmpty()) << statusText().toStdString();
    EXPECT_TRUE(notice->text().isEmpty());
    EXPECT_TRUE(part(1)->checked);
}

// A trusted key refuses unsigned packages when the configuration has no allowUnsigned line;
// a name from a list written by hand shows without the characters that would reorder or
// break the line.
TEST_F(MainWindowTest, TheSignerLineShowsAHandWrittenNameSafelyAndUnsignedIsRefused)
{
    QString vendor;
    const QString vendorKey = newKey(m_dir.filePath("vendor"), "Acme Firmware", &vendor);
    const QByteArray publicKey = vendor.toUtf8().mid(vendor.indexOf(':') + 1);
    // "Café", RIGHT-TO-LEFT OVERRIDE, "evil", as UTF-8.
    startWindow({}, "[Package]\ntrustedKeys=Caf\xc3\xa9\xe2\x80\xae" "evil:" + publicKey + "\n");
    ASSERT_TRUE(waitForVersions("V1.0.0", "F1.0.0"));
    QMetaObject::invokeMethod(m_window.get(), "button_up_clicked"); // the firmware page
    auto *signer = child<QLabel>("packageSignerLabel");
    ASSERT_NE(signer, nullptr);

    const QList<QPair<QString, QByteArray>> images{{"FPGA_A.dat", versionedImage("F2.0.0", 4000, 1)}};
    ASSERT_TRUE(choosePackage(pack(images, {"--sign-key", vendorKey})));
    EXPECT_EQ(signer->text(), QString::fromUtf8("Signed by: Caf\xc3\xa9\xef\xbf\xbd" "evil"));

    ASSERT_TRUE(choosePackage(pack(images)));
    EXPECT_TRUE(signer->text().isEmpty()) << signer->text().toStdString();
    EXPECT_FALSE(part(1)->checked);
    EXPECT_TRUE(statusText().contains(QStringLiteral("signing keys are trusted, so unsigned packages are refused")))
        << statusText().toStdString();
}

} // namespace

#endif
