// Decrypting an image just before it is written: the ".dat" rule, the key from the
// program configuration, and failures that hand out nothing and never log the key.
#include "filecipher/cryptrc2.h"
#include "package/imagedecryptor.h"
#include "package/packagekey.h"
#include "package/ziptestwriter.h"
#include "support/messagecapture.h"
#include "support/testpaths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kHex = QStringLiteral("8f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0");

// Saves KESTREL_CONFIG before each test and restores it afterwards, so configurations set here do
// not reach later tests. Whether the variable was set is kept apart from its value, because an
// unset variable and an empty one read the same through qgetenv.
class ImageDecryptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_key = CryptRc2::keyFromHex(kHex);
        ASSERT_EQ(m_key.size(), 32);
        m_previousConfig = qgetenv("KESTREL_CONFIG");
        m_hadConfig = qEnvironmentVariableIsSet("KESTREL_CONFIG");
    }
    void TearDown() override
    {
        if (m_hadConfig)
            qputenv("KESTREL_CONFIG", m_previousConfig);
        else
            qunsetenv("KESTREL_CONFIG");
    }
    // Writes plain, sealed under the fixture key, into the temporary folder under name and returns
    // its path.
    QString sealedFile(const QString &name, const QByteArray &plain)
    {
        QByteArray sealed;
        EXPECT_TRUE(CryptRc2::encrypt(plain, m_key, sealed));
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(ziptest::writeFile(path, sealed));
        return path;
    }
    // A new file each time: QSettings caches what it read by path.
    QString config(const QByteArray &text)
    {
        // The counter makes the names Config1.ini, Config2.ini and so on, one new path per call.
        const QString path = m_dir.filePath(QStringLiteral("Config%1.ini").arg(++m_configs));
        EXPECT_TRUE(ziptest::writeFile(path, text));
        return path;
    }

    QTemporaryDir m_dir;
    QByteArray m_key;
    QByteArray m_previousConfig;
    bool m_hadConfig = false;
    int m_configs = 0;
};

TEST_F(ImageDecryptorTest, OnlyNamesEndingInDatAreDecrypted)
{
    const QByteArray plain("raw image bytes");
    sealedFile("MCU_A.dat", plain);
    // QFile::copy does not overwrite, so copying MCU_A.dat onto itself leaves it as it is.
    for (const char *name : {"MCU_A.dat", "MCU_A.DAT", "MCU_A.dat_dn", "MCU_A.bin"}) {
        // Same sealed content under every name.
        QFile::copy(m_dir.filePath("MCU_A.dat"), m_dir.filePath(name));
    }
    // The match is case-sensitive and on the end of the name: ".DAT", ".dat_dn", ".bin" and an
    // empty path are all passed over.
    struct Row
    {
        QString path;
        bool decrypted;
    } rows[] = {
        {m_dir.filePath("MCU_A.dat"), true},  {QString(), false},
        {m_dir.filePath("MCU_A.DAT"), false}, {m_dir.filePath("MCU_A.dat_dn"), false},
        {m_dir.filePath("MCU_A.bin"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        MessageCapture capture;
        // ok starts at the opposite of the expected result, so each row proves decryptImage sets
        // it whichever way it goes.
        bool ok = !row.decrypted;
        const QByteArray image = ImageDecryptor::decryptImage(row.path, m_key, &ok);
        EXPECT_EQ(ok, row.decrypted);
        EXPECT_EQ(image, row.decrypted ? plain : QByteArray());
        // Names that are not decrypted must produce no log line at all; only real failures log.
        if (!row.decrypted) {
            EXPECT_TRUE(capture.messages().isEmpty()) << capture.messages().join('\n').toStdString();
        }
    }
}

TEST_F(ImageDecryptorTest, FailureLogsAndGivesNothing)
{
    const QString path = sealedFile("FPGA_A.dat", QByteArray(5000, 'f'));
    QByteArray damaged = ziptest::readAll(path);
    // Flipping bit 0x40 of the middle byte damages a chunk inside the sealed 5000-byte file.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x40);
    ASSERT_TRUE(ziptest::writeFile(m_dir.filePath("IC_00.dat"), damaged));

    // A damaged file and a missing one fail the same way: an empty result, ok false and the same
    // log line.
    for (const QString &bad : {m_dir.filePath("IC_00.dat"), m_dir.filePath("absent.dat")}) {
        MessageCapture capture;
        bool ok = true;
        EXPECT_TRUE(ImageDecryptor::decryptImage(bad, m_key, &ok).isEmpty());
        EXPECT_FALSE(ok);
        EXPECT_TRUE(capture.messages().contains("Decrypt file failed."));
    }
    MessageCapture capture;
    // This overload takes no ok pointer. The key differs from the sealing key only in its first
    // hex digit.
    EXPECT_TRUE(
        ImageDecryptor::decryptImage(path, CryptRc2::keyFromHex(QString(kHex).replace(0, 1, "0"))).isEmpty());
    EXPECT_TRUE(capture.messages().contains("Decrypt file failed."));
}

TEST_F(ImageDecryptorTest, AnEmptyImageIsToldApartFromAFailure)
{
    const QString path = sealedFile("IC_02.dat", QByteArray());
    bool ok = false;
    EXPECT_TRUE(ImageDecryptor::decryptImage(path, m_key, &ok).isEmpty());
    // ok being true is what separates a sealed empty image from a failure, since both return an
    // empty array.
    EXPECT_TRUE(ok);
}

TEST_F(ImageDecryptorTest, TakesTheKeyFromTheProgramConfiguration)
{
    const QString path = sealedFile("MCU_A.dat", "from the configured key");
    // The forms without a key read it from the file named by KESTREL_CONFIG. Each setting points
    // at a fresh file, so no earlier read of the same path can hide the change.
    qputenv("KESTREL_CONFIG", QFile::encodeName(config("[Package]\nkey=" + kHex.toLatin1() + "\n")));
    MessageCapture capture;
    EXPECT_EQ(ImageDecryptor::decryptImage(path), QByteArray("from the configured key"));

    // Another key in the configuration: the image does not open, and no log line shows a key.
    const QString other = QString(kHex).replace(0, 2, "00");
    qputenv("KESTREL_CONFIG", QFile::encodeName(config("[Package]\nkey=" + other.toLatin1() + "\n")));
    bool ok = true;
    EXPECT_TRUE(ImageDecryptor::decryptImage(path, &ok).isEmpty());
    EXPECT_FALSE(ok);
    // Sixteen digits from the middle of each key must appear in no captured line, compared without
    // case so neither spelling can show.
    for (const QString &line : capture.messages()) {
        EXPECT_FALSE(line.contains(kHex.mid(8, 16), Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains(other.mid(8, 16), Qt::CaseInsensitive)) << line.toStdString();
    }
}

TEST_F(ImageDecryptorTest, PackageKeySetting)
{
    const struct
    {
        QByteArray ini;
        bool usable;
    } rows[] = {
        {"[Package]\nkey=" + kHex.toLatin1() + "\n", true},
        {"[Package]\nkey=" + kHex.toUpper().toLatin1() + "\n", true},
        {"[Package]\nkey=" + kHex.left(63).toLatin1() + "\n", false},
        {"[Package]\nkey=\n", false},
        {"[Other]\nkey=" + kHex.toLatin1() + "\n", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.ini.toStdString());
        MessageCapture capture;
        const QByteArray key = PackageKey::fromConfig(config(row.ini));
        EXPECT_EQ(key, row.usable ? m_key : QByteArray());
        EXPECT_EQ(capture.messages().isEmpty(), row.usable);
    }
    // A configuration file that does not exist gives an empty key.
    EXPECT_TRUE(PackageKey::fromConfig(m_dir.filePath("absent.ini")).isEmpty());
}

TEST(ShippedPackageKey, TheProgramConfigurationHoldsAUsableKey)
{
    // The configuration kept in the source tree must hold a 32-byte key, or shipped images could
    // not be opened.
    EXPECT_EQ(PackageKey::fromConfig((TestPaths::sourceDir() + QStringLiteral("/Config/Config.ini"))).size(), 32);
}

} // namespace
