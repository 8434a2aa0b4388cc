// Which packages the trust lets through: the keys of the configuration and of the
// trusted-keys folders, the effective allowUnsigned decision, and keys and signatures in
// canonical base64 only.
#include "package/packagesignature.h"
#include "package/packagetrust.h"
#include "package/signingkey.h"
#include "package/ziptestwriter.h"
#include "support/messagecapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// 32 bytes 0x00..0x1f and 32 bytes 0xa0..0xbf, written out in base64.
const QByteArray kKeyA = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
const QByteArray kKeyB = "oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7y9vr8=";

// Builds the 32 consecutive byte values first, first+1, …, first+31. Values above 127 wrap to
// negative chars but keep their bytes, so bytesFrom(0xa0) holds the raw key that kKeyB spells out
// and can be looked up with trust.find().
QByteArray bytesFrom(int first)
{
    QByteArray bytes;
    for (int i = 0; i < 32; ++i)
        bytes.append(char(first + i));
    return bytes;
}

// Each test gets its own temporary Config.ini and trusted-keys.d folder. A test writes the
// [Package] lines and key files, then calls read(), so every check sees only what that test wrote.
class PackageTrustFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_config = m_dir.filePath("Config.ini");
        m_folder = m_dir.filePath("trusted-keys.d");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // The folder's mode is set explicitly rather than left to the umask, because a folder
        // writable by every user makes all its keys untrusted (see the 0777 step below).
        ASSERT_EQ(::chmod(QFile::encodeName(m_folder).constData(), 0755), 0);
    }

    // Rewrites the whole file each time, so lines from an earlier case never linger. The [Package]
    // header is written last, so the lines passed in always fall under it.
    void config(const QByteArray &package)
    {
        ASSERT_TRUE(ziptest::writeFile(m_config, "[OptLan]\nlanguage=en\n[Package]\n" + package));
    }

    // The mode is applied after writing because permissions are part of what is tested: a key file
    // writable by every user is refused, so 0644 is the accepted default.
    void keyFile(const QString &name, const QByteArray &content, mode_t mode = 0644)
    {
        const QString path = QDir(m_folder).filePath(name);
        ASSERT_TRUE(ziptest::writeFile(path, content));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }

    // Only this test's folder is passed as a key folder, so the system folder plays no part in
    // these tests.
    PackageTrust read() { return PackageTrust::fromConfig(m_config, {m_folder}); }

    // Keeps the names in the order trust.keys() holds them, which lets a test check both which
    // keys were accepted and their order.
    static QStringList names(const PackageTrust &trust)
    {
        QStringList list;
        for (const PackageTrust::Key &key : trust.keys())
            list << key.name;
        return list;
    }

    QTemporaryDir m_dir;
    QString m_config;
    QString m_folder;
};

// Without an allowUnsigned line, unsigned packages pass only while no key is meant to be
// trusted; the line decides when it is a boolean, and refuses them when it is not.
TEST_F(PackageTrustFolderTest, UnsignedPackagesAreAllowedOnlyWithoutTrustOrExplicitly)
{
    struct Case
    {
        const char *name;
        QByteArray package;   // lines of [Package]
        QByteArray folderKey; // content of vendor.pub in the folder; empty: none
        bool allowUnsigned;
        const char *refusal; // a piece of unsignedRefusal()
    };
    // Each row gives the expected allowUnsigned() value and a piece of unsignedRefusal(). An empty
    // piece is contained in any text, so rows that allow unsigned packages rely on the isEmpty
    // check below instead.
    const Case cases[] = {
        {"nothing configured", "", "", true, ""},
        {"a key in the list", "trustedKeys=Acme:" + kKeyA + "\n", "", false,
         "signing keys are trusted, so unsigned packages are refused unless Package/allowUnsigned is true"},
        {"a key in the folder", "", "Folder Vendor:" + kKeyB + "\n", false, "signing keys are trusted"},
        {"a key and allowUnsigned=true", "trustedKeys=Acme:" + kKeyA + "\nallowUnsigned=true\n", "", true,
         ""},
        {"a folder key and allowUnsigned=yes", "allowUnsigned=yes\n", "Folder Vendor:" + kKeyB + "\n", true,
         ""},
        {"a key and allowUnsigned=no", "trustedKeys=Acme:" + kKeyA + "\nallowUnsigned=no\n", "", false,
         "Package/allowUnsigned is false"},
        {"no key and allowUnsigned=off", "allowUnsigned=off\n", "", false, "Package/allowUnsigned is false"},
        {"no key and allowUnsigned=maybe", "allowUnsigned=maybe\n", "", false,
         "Package/allowUnsigned is \"maybe\", which is not a boolean"},
        // Trust that was meant, but whose key could not be read, still refuses them.
        {"an entry that is no key", "trustedKeys=Acme:" + kKeyA.left(20) + "\n", "", false,
         "signing keys are trusted"},
        {"a folder file that is no key", "", "not a key\n", false, "signing keys are trusted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config(c.package);
        // vendor.pub is removed before every case, so a folder key from a previous row cannot make
        // a later row look trusted.
        QFile::remove(QDir(m_folder).filePath("vendor.pub"));
        if (!c.folderKey.isEmpty())
            keyFile("vendor.pub", c.folderKey);
        const PackageTrust trust = read();
        EXPECT_EQ(trust.allowUnsigned(), c.allowUnsigned);
        EXPECT_TRUE(trust.unsignedRefusal().contains(QLatin1String(c.refusal)))
            << trust.unsignedRefusal().toStdString();
        // A refusal text exists exactly when unsigned packages are refused, so the two results
        // must never disagree.
        EXPECT_EQ(trust.unsignedRefusal().isEmpty(), c.allowUnsigned);
    }
}

TEST_F(PackageTrustFolderTest, KeyFilesAddToTheListAndBadOnesAreNamed)
{
    config("trustedKeys=Listed:" + kKeyA + "\n");
    keyFile("vendor.pub", "Folder Vendor:" + kKeyB + "\n");
    // A key with no "Name:" prefix is accepted under an empty name, which is why "" appears among
    // the expected names.
    keyFile("bare.pub", bytesFrom(0x40).toBase64());
    // Thirty characters of a key do not make 32 bytes, so this file is reported instead of loaded.
    keyFile("garbage.pub", "Broken:" + kKeyB.left(30) + "\n");
    // Another name for the same key, in a form no generator writes.
    keyFile("padless.pub", "Padless:" + kKeyB.left(kKeyB.size() - 1) + "\n");
    // The second line is not read on its own: neither "One" nor "Two" shows up in the names, so
    // the file is refused as a whole.
    keyFile("two-lines.pub", "One:" + kKeyA + "\nTwo:" + kKeyB + "\n");
    keyFile("latin1.pub", "Caf\xe9:" + kKeyA + "\n");
    // readme.txt and .hidden.pub both hold a valid key, yet they add no name and no problem. Files
    // that are not visible ".pub" files are skipped silently.
    keyFile("readme.txt", "Not read:" + kKeyA + "\n");
    keyFile(".hidden.pub", "Not read:" + kKeyA + "\n");
    MessageCapture capture;
    const PackageTrust trust = read();
    // Keys from the configuration come first, then those from folder files; here bare.pub's
    // unnamed key precedes vendor.pub's.
    EXPECT_EQ(names(trust), (QStringList{"Listed", "", "Folder Vendor"}));
    ASSERT_NE(trust.find(bytesFrom(0xa0)), nullptr);
    EXPECT_EQ(trust.find(bytesFrom(0xa0))->name, QStringLiteral("Folder Vendor"));
    EXPECT_NE(trust.find(bytesFrom(0x40)), nullptr);
    const QString problems = trust.problems().join('\n');
    for (const char *bad : {"garbage.pub", "padless.pub", "two-lines.pub", "latin1.pub"})
        EXPECT_TRUE(problems.contains(QDir(m_folder).filePath(bad) + " is not a public key"))
            << bad << "\n"
            << problems.toStdString();
    // Exactly the four bad files are reported. Each report is also logged with the "package
    // trust:" prefix, which the capture counts.
    EXPECT_EQ(trust.problems().size(), 4) << problems.toStdString();
    EXPECT_EQ(capture.startingWith("package trust:").size(), 4);
}

TEST_F(PackageTrustFolderTest, FoldersAndFilesOthersCanWriteAreRefused)
{
    config("");
    keyFile("vendor.pub", "Folder Vendor:" + kKeyB + "\n");
    // Baseline: with safe modes the folder key is accepted, so the refusals that follow come from
    // the permission changes alone.
    ASSERT_EQ(names(read()), QStringList{"Folder Vendor"});

    // A key file anyone may change.
    ASSERT_EQ(::chmod(QFile::encodeName(QDir(m_folder).filePath("vendor.pub")).constData(), 0666), 0);
    PackageTrust trust = read();
    EXPECT_TRUE(trust.keys().isEmpty());
    // The key was meant to be trusted even though it was refused, so unsigned packages stay
    // refused rather than falling back to allowed.
    EXPECT_FALSE(trust.allowUnsigned());
    ASSERT_EQ(trust.problems().size(), 1);
    EXPECT_EQ(trust.problems().first(),
              QStringLiteral("the key file %1 is writable by every user; it is not trusted")
                  .arg(QDir(m_folder).filePath("vendor.pub")));

    // A folder anyone may add keys to.
    ASSERT_EQ(::chmod(QFile::encodeName(QDir(m_folder).filePath("vendor.pub")).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_folder).constData(), 0777), 0);
    trust = read();
    EXPECT_TRUE(trust.keys().isEmpty());
    EXPECT_FALSE(trust.allowUnsigned());
    ASSERT_EQ(trust.problems().size(), 1);
    EXPECT_EQ(trust.problems().first(),
              QStringLiteral("the trusted-keys folder %1 is writable by every user; its keys are not trusted")
                  .arg(m_folder));
    // The folder mode is restored so the ownership checks below fail for ownership alone.
    ASSERT_EQ(::chmod(QFile::encodeName(m_folder).constData(), 0755), 0);

    // A folder or file of another ordinary user; only root can make one here.
    if (::geteuid() == 0) {
        // Changing a file's owner needs root. User 4242 stands for an ordinary user other than the
        // one running the test.
        ASSERT_EQ(::chown(QFile::encodeName(QDir(m_folder).filePath("vendor.pub")).constData(), 4242, 4242),
                  0);
        trust = read();
        EXPECT_TRUE(trust.keys().isEmpty());
        ASSERT_EQ(trust.problems().size(), 1);
        EXPECT_TRUE(trust.problems().first().contains("belongs to user 4242"))
            << trust.problems().first().toStdString();
        // The file is handed back to root before the folder is changed, so exactly one problem is
        // reported, this time about the folder.
        ASSERT_EQ(::chown(QFile::encodeName(QDir(m_folder).filePath("vendor.pub")).constData(), 0, 0), 0);
        ASSERT_EQ(::chown(QFile::encodeName(m_folder).constData(), 4242, 4242), 0);
        trust = read();
        EXPECT_TRUE(trust.keys().isEmpty());
        ASSERT_EQ(trust.problems().size(), 1);
        EXPECT_TRUE(trust.problems().first().startsWith("the trusted-keys folder " + m_folder +
                                                        " belongs to user 4242"))
            << trust.problems().first().toStdString();
    }

    // A folder that is not there adds nothing and refuses nothing.
    const PackageTrust none = PackageTrust::fromConfig(m_config, {m_dir.filePath("missing.d")});
    EXPECT_TRUE(none.keys().isEmpty());
    // With no keys found and none meant, unsigned packages pass.
    EXPECT_TRUE(none.allowUnsigned());
    EXPECT_TRUE(none.problems().isEmpty());
}

TEST(PackageTrust, SystemFolderCanBeMoved)
{
    // The variable is saved and restored at the end, so other tests in the same process see the
    // environment as it was.
    const QByteArray saved = qgetenv("KESTREL_TRUSTED_KEYS_DIR");
    qunsetenv("KESTREL_TRUSTED_KEYS_DIR");
    EXPECT_EQ(PackageTrust::systemKeyFolder(), QStringLiteral("/etc/kestrel/trusted-keys.d"));
    qputenv("KESTREL_TRUSTED_KEYS_DIR", "/tmp/elsewhere.d");
    EXPECT_EQ(PackageTrust::systemKeyFolder(), QStringLiteral("/tmp/elsewhere.d"));
    // The system folder is the first folder that keyFolders() returns.
    EXPECT_EQ(PackageTrust::keyFolders().value(0), QStringLiteral("/tmp/elsewhere.d"));
    if (saved.isNull())
        qunsetenv("KESTREL_TRUSTED_KEYS_DIR");
    else
        qputenv("KESTREL_TRUSTED_KEYS_DIR", saved);
}

// One text per key and per signature: every other spelling of the same bytes is refused.
TEST(PackageSignature, Base64IsDecodedStrictly)
{
    const QByteArray zeros(32, '\0');
    struct Case
    {
        const char *name;
        QByteArray text;
        int size;
        const char *problem; // empty: decoded to expected
        QByteArray expected;
    };
    // 32 bytes encode to 44 characters: ten full groups of 3 bytes give 40 characters, and the
    // last 2 bytes give 3 characters plus one "=". The low 2 bits of that third character carry no
    // data and must be zero, so a final "B" instead of "A" is another spelling of the same bytes.
    // 44 characters without padding decode to 11 × 3 = 33 bytes.
    const Case cases[] = {
        {"canonical", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", 32, "", zeros},
        {"canonical, counted bytes", kKeyA, 32, "", bytesFrom(0)},
        {"padding missing",
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
         32,
         "is not canonical base64 (padding required, unused bits zero)",
         {}},
        {"unused bits set",
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB=",
         32,
         "is not canonical base64 (padding required, unused bits zero)",
         {}},
        {"unused bits set, other key",
         "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9=",
         32,
         "is not canonical base64 (padding required, unused bits zero)",
         {}},
        {"a blank inside", "AAAAAAAAAAAAAAAAAAAAAA AAAAAAAAAAAAAAAAAAAAA=", 32, "is not base64", {}},
        {"a line end after", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n", 32, "is not base64", {}},
        {"url-safe alphabet", "-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", 32, "is not base64", {}},
        {"padding doubled", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", 32, "is not base64", {}},
        {"one byte too many",
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
         32,
         "holds 33 bytes instead of 32",
         {}},
        {"empty", "", 32, "holds 0 bytes instead of 32", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        // On any problem the result is empty, so a caller cannot use bytes from a refused text.
        const QByteArray decoded = PackageSignature::decodeBase64(c.text, c.size, &problem);
        EXPECT_EQ(decoded, c.expected);
        EXPECT_EQ(problem, QString::fromLatin1(c.problem));
    }

    // The same rule for a key in the trust list and in a signature file.
    PackageTrust::Key key;
    EXPECT_TRUE(PackageTrust::parseKey("Acme:" + kKeyA, &key));
    EXPECT_FALSE(PackageTrust::parseKey("Acme:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9=", &key));
    EXPECT_FALSE(PackageTrust::parseKey("Acme:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", &key));
    // 64 bytes encode to 88 characters ending in "==". Dropping the last two characters removes
    // only the padding, which this code refuses.
    const QByteArray signature = QByteArray(64, 'S').toBase64();
    QByteArray publicKey;
    QByteArray read;
    QString error;
    // The file holds one line: the algorithm name, the public key, then the signature. The error
    // names which of the two fields broke the rule.
    EXPECT_TRUE(
        PackageSignature::parse("ed25519 " + kKeyA + " " + signature + "\n", &publicKey, &read, &error));
    EXPECT_FALSE(
        PackageSignature::parse("ed25519 AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9= " + signature + "\n",
                                &publicKey, &read, &error));
    EXPECT_EQ(error,
              QStringLiteral("the public key in Config.xml.sig is not canonical base64 (padding required, "
                             "unused bits zero)"));
    EXPECT_FALSE(PackageSignature::parse(
        "ed25519 " + kKeyA + " " + signature.left(signature.size() - 2) + "\n", &publicKey, &read, &error));
    EXPECT_EQ(error,
              QStringLiteral("the signature in Config.xml.sig is not canonical base64 (padding required, "
                             "unused bits zero)"));

    // And for a secret key file: 64 bytes take 88 characters, the last two "==".
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray secret = QByteArray(64, 'K').toBase64();
    ASSERT_TRUE(secret.endsWith("=="));
    ASSERT_TRUE(ziptest::writeFile(dir.filePath("good.key"), "kestrel-ed25519-secret-key " + secret + "\n"));
    EXPECT_EQ(SigningKey::readSecretKey(dir.filePath("good.key"), &error), QByteArray(64, 'K'));
    ASSERT_TRUE(ziptest::writeFile(dir.filePath("padless.key"),
                                   "kestrel-ed25519-secret-key " + secret.left(secret.size() - 2) + "\n"));
    // A padless secret key yields empty bytes, and the error names the file.
    EXPECT_TRUE(SigningKey::readSecretKey(dir.filePath("padless.key"), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral(
                         "the secret key in %1 is not canonical base64 (padding required, unused bits zero)")
                         .arg(dir.filePath("padless.key")));
}

// The signer line shows a name from a hand-written list without the characters that would
// reorder or break it.
TEST(PackageTrust, SignerNameHidesControlAndBidirectionalCharacters)
{
    // A hidden character is replaced by one replacement character rather than dropped, so the
    // shown name keeps a mark where it stood. After "\x1b" only the escape character itself is
    // replaced; "[2J" stays as plain text. The last case shows that a character outside the
    // refused kinds passes through whole.
    const struct
    {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("Acme"), QStringLiteral("Acme")},
        {QString::fromUtf8("Caf\xc3\xa9"), QString::fromUtf8("Caf\xc3\xa9")},
        {QString::fromUtf8("evil\xe2\x80\xae"
                           "cod.exe"),
         QString::fromUtf8("evil\xef\xbf\xbd"
                           "cod.exe")},
        {QString::fromUtf8("a\xe2\x80\xa8"
                           "b"),
         QString::fromUtf8("a\xef\xbf\xbd"
                           "b")},
        {QStringLiteral("a\nb\tc\x1b[2J"), QString::fromUtf8("a\xef\xbf\xbd"
                                                             "b\xef\xbf\xbd"
                                                             "c\xef\xbf\xbd[2J")},
        {QString::fromUtf8("\xf0\x9f\x94\x91 key"), QString::fromUtf8("\xf0\x9f\x94\x91 key")},
    };
    for (const auto &c : cases) {
        // The key bytes play no part in signerName(); only the name is transformed.
        PackageTrust::Key key{c.name, bytesFrom(1)};
        EXPECT_EQ(PackageTrust::signerName(key), c.shown) << c.name.toStdString();
    }
}

} // namespace
