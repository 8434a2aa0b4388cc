// Package signatures and image hashes: packages laid out by hand (images need not be
// real ciphertext here), signed with fresh keys, read through PackageReader under a
// given trust.
#include "package/packagereader.h"
#include "package/packagesignature.h"
#include "package/packagetrust.h"
#include "package/ziptestwriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;
};

KeyPair newKeyPair()
{
    KeyPair pair;
    EXPECT_TRUE(PackageSignature::generateKeyPair(&pair.publicKey, &pair.secretKey));
    return pair;
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The two images differ in content and length, 5017 and 715 bytes, so a hash checked against the
// wrong file would not match.
const QByteArray kFpga = QByteArray("FPGA image bytes ") + QByteArray(5000, 'f');
const QByteArray kIc = QByteArray("IC image bytes ") + QByteArray(700, 'i');

// "Config.xml" of two images; hashOf gives the Sha256 text per image (empty: none).
QByteArray configXml(const std::function<QString(const QString &)> &hashOf)
{
    // Both FileInfo elements are written in one fixed order, FPGA_A.dat then IC_00.dat; the
    // EndSendCmd Data "PKG-7" is what the accepted cases expect as packageVersion.
    QByteArray xml = "<?xml version=\"1.0\"?>\n<UpgradeConfig>\n";
    for (const char *name : {"FPGA_A.dat", "IC_00.dat"}) {
        xml += "  <FileInfo><FileName>" + QByteArray(name) +
               "</FileName>"
               "<CommandConfig><Data>01-02-03-04</Data></CommandConfig>";
        // An empty string from hashOf leaves the Sha256 element out entirely; that gives the
        // "unhashed" description.
        const QString hash = hashOf(QString::fromLatin1(name));
        if (!hash.isEmpty())
            xml += "<Sha256>" + hash.toLatin1() + "</Sha256>";
        xml += "</FileInfo>\n";
    }
    xml += "  <EndSendCmd><CommandConfig><CmdName>OverallVersionAndRemark</CmdName><Data>PKG-7</Data>"
           "</CommandConfig></EndSendCmd>\n</UpgradeConfig>\n";
    return xml;
}

// Any name other than FPGA_A.dat gets kIc's hash; configXml only ever asks for the two image
// names.
QString realHash(const QString &name)
{
    return sha256Hex(name == QLatin1String("FPGA_A.dat") ? kFpga : kIc);
}

class PackageVerifierTest : public ::testing::Test
{
protected:
    // Every later write goes below m_dir, so an invalid temporary folder stops the test before
    // layOut runs.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Lays out a package in its own folder and returns the path of its Config.xml.
    QString layOut(const QByteArray &config, const QByteArray &signature)
    {
        // The pre-increment numbers the folders 1, 2, 3, and so on, so each case in a loop gets a
        // fresh package and no tampering carries over to the next case.
        const QDir folder(m_dir.filePath(QString::number(++m_count)));
        EXPECT_TRUE(ziptest::writeFile(folder.filePath("FPGA_A.dat"), kFpga));
        EXPECT_TRUE(ziptest::writeFile(folder.filePath("IC_00.dat"), kIc));
        EXPECT_TRUE(ziptest::writeFile(folder.filePath("Config.xml"), config));
        // An empty signature stands for an unsigned package: no Config.xml.sig is written at all,
        // rather than an empty one.
        if (!signature.isEmpty()) {
            EXPECT_TRUE(ziptest::writeFile(folder.filePath("Config.xml.sig"), signature));
        }
        return folder.filePath("Config.xml");
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

// Each row pairs one package layout and one trust setting with either acceptance or a piece of the
// refusal text.
TEST_F(PackageVerifierTest, TrustSignatureAndHashesDecide)
{
    // Only vendor's public key is ever put into the trust; stranger exists to sign with a key the
    // trust does not hold.
    const KeyPair vendor = newKeyPair();
    const KeyPair stranger = newKeyPair();
    const QByteArray hashed = configXml(realHash);
    const QByteArray unhashed = configXml([](const QString &) { return QString(); });

    struct Case
    {
        const char *name;
        QByteArray config;
        QByteArray signature;
        // Applied to the laid-out package folder before it is read.
        std::function<void(const QDir &)> tamper;
        // When false, the vendor key is trusted under an empty name, and an accepted signed
        // package must then name its signer by the key's fingerprint.
        bool vendorNamed;
        bool allowUnsigned;
        // Empty: accepted; otherwise a piece of the refusal.
        const char *refusal;
        // Read only for accepted, signed rows with vendorNamed set; every other row leaves it
        // empty.
        const char *signer;
    };
    const auto none = [](const QDir &) {};
    const Case cases[] = {
        {"signed by a trusted key", hashed, PackageSignature::sign(hashed, vendor.secretKey), none, true,
         false, "", "Acme Firmware"},
        {"a key without a name shows its fingerprint", hashed,
         PackageSignature::sign(hashed, vendor.secretKey), none, false, false, "", ""},
        {"signed by a key not in the list", hashed, PackageSignature::sign(hashed, stranger.secretKey), none,
         true, true, "not trusted", ""},
        {"a changed image", hashed, PackageSignature::sign(hashed, vendor.secretKey),
         [](const QDir &d) { ziptest::writeFile(d.filePath("IC_00.dat"), kIc + "!"); }, true, true,
         "IC_00.dat differs from Config.xml", ""},
        {"a missing image", hashed, PackageSignature::sign(hashed, vendor.secretKey),
         [](const QDir &d) { QFile::remove(d.filePath("FPGA_A.dat")); }, true, true, "FPGA_A.dat", ""},
        {"Config.xml changed after signing", hashed, PackageSignature::sign(hashed, vendor.secretKey),
         [](const QDir &d) {
             // Appending one newline after signing changes the bytes of Config.xml, so the
             // signature, made over the old bytes, must no longer verify.
             QFile f(d.filePath("Config.xml"));
             f.open(QIODevice::Append);
             f.write("\n");
         },
         true, true, "does not match Config.xml", ""},
        {"another package's signature", hashed, PackageSignature::sign(unhashed, vendor.secretKey), none,
         true, true, "does not match Config.xml", ""},
        {"a signed description without image hashes", unhashed,
         PackageSignature::sign(unhashed, vendor.secretKey), none, true, true,
         "names no SHA-256 for the image FPGA_A.dat", ""},
        {"a signature file that is none", hashed, "ed25519 AAAA BBBB\n", none, true, true,
         "the public key in Config.xml.sig holds 3 bytes instead of 32", ""},
        {"unsigned, allowed", hashed, QByteArray(), none, true, true, "", ""},
        {"unsigned without hashes, allowed", unhashed, QByteArray(), none, true, true, "", ""},
        {"unsigned, not allowed", hashed, QByteArray(), none, true, false, "allowUnsigned is false", ""},
        {"unsigned with a changed image", hashed, QByteArray(),
         [](const QDir &d) { ziptest::writeFile(d.filePath("FPGA_A.dat"), "other"); }, true, true,
         "FPGA_A.dat differs", ""},
        {"unsigned with a hash that is not one",
         configXml([](const QString &) { return QStringLiteral("12ab"); }), QByteArray(), none, true, true,
         "not 64 hex digits", ""},
    };
    // Each row builds its own PackageTrust and its own package folder, so the outcome of one row
    // cannot leak into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PackageTrust trust;
        trust.setAllowUnsigned(c.allowUnsigned);
        trust.addKey({c.vendorNamed ? QStringLiteral("Acme Firmware") : QString(), vendor.publicKey});
        const QString path = layOut(c.config, c.signature);
        // Tampering happens after the package is laid out and signed but before it is read, as a
        // change in transit would.
        c.tamper(QFileInfo(path).dir());
        PackageDescription description;
        const QMap<QString, QString> files = PackageReader::readPackageDescription(path, description, trust);
        // A row's refusal is a C string; an empty one marks an accepted package.
        if (QByteArray(c.refusal).isEmpty()) {
            EXPECT_TRUE(description.refusal.isEmpty()) << description.refusal.toStdString();
            // QMap keys come out sorted, so this order holds whatever order Config.xml lists the
            // images in.
            EXPECT_EQ(files.keys(), (QStringList{"FPGA_A.dat", "IC_00.dat"}));
            EXPECT_EQ(description.packageVersion, QStringLiteral("PKG-7"));
            const bool isSigned = !c.signature.isEmpty();
            EXPECT_EQ(description.isSigned, isSigned);
            // For example, the row "a key without a name shows its fingerprint" is signed with
            // vendorNamed false, so it expects fingerprint(vendor.publicKey) rather than "Acme
            // Firmware".
            const QString signer = !isSigned       ? QString()
                                   : c.vendorNamed ? QString::fromUtf8(c.signer)
                                                   : PackageSignature::fingerprint(vendor.publicKey);
            EXPECT_EQ(description.signer, signer);
        } else {
            // On refusal, nothing is returned, and isSigned and signer stay cleared even where the
            // signature itself verified, as in the changed-image row.
            EXPECT_TRUE(files.isEmpty());
            EXPECT_TRUE(description.files.isEmpty());
            EXPECT_FALSE(description.isSigned);
            EXPECT_TRUE(description.signer.isEmpty());
            EXPECT_TRUE(description.refusal.contains(QLatin1String(c.refusal)))
                << description.refusal.toStdString();
        }
    }
}

// The refusal of an untrusted signer names the key, so the operator can tell whose it is.
TEST_F(PackageVerifierTest, AnUntrustedSignerIsNamedByFingerprint)
{
    const KeyPair stranger = newKeyPair();
    const QByteArray config = configXml(realHash);
    const QString path = layOut(config, PackageSignature::sign(config, stranger.secretKey));
    PackageDescription description;
    // A default PackageTrust holds no key, so any signature is from an untrusted signer.
    PackageReader::readPackageDescription(path, description, PackageTrust());
    EXPECT_TRUE(description.refusal.contains(PackageSignature::fingerprint(stranger.publicKey)))
        << description.refusal.toStdString();
}

TEST(PackageSignature, FingerprintOfAKnownKey)
{
    // SHA-256 of 32 zero bytes begins 66687aadf862bd77.
    EXPECT_EQ(PackageSignature::fingerprint(QByteArray(32, '\0')), QStringLiteral("6668:7aad:f862:bd77"));
}

TEST(PackageTrust, ConfigurationEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray a(32, 'a');
    const QByteArray b(32, 'b');
    // Base64 of 32 bytes is 44 characters, so aText.left(20) below is a key cut short that cannot
    // decode to 32 bytes.
    const QByteArray aText = a.toBase64();
    const QByteArray bText = b.toBase64();
    struct Case
    {
        const char *name;
        QByteArray ini;
        QStringList names; // of the keys read, in order
        // Rows without keys expect true; rows with a key expect false unless the file sets
        // allowUnsigned=true.
        bool allowUnsigned;
    };
    // The rows show that a bare key after a comma is kept with an empty name, while an entry
    // written as ":key", with nothing before the colon, is left out.
    const Case cases[] = {
        {"no file section", "[OptLan]\nlanguage=en\n", {}, true},
        // A trusted key refuses unsigned packages unless allowUnsigned says otherwise.
        {"one named key", "[Package]\ntrustedKeys=Acme Firmware:" + aText + "\n", {"Acme Firmware"}, false},
        {"a list as pasted",
         "[Package]\ntrustedKeys=Acme:" + aText + ", " + bText + "\nallowUnsigned=false\n",
         {"Acme", ""},
         false},
        {"a quoted list",
         "[Package]\ntrustedKeys=\"Acme:" + aText + "\", \"Other:" + bText + "\"\nallowUnsigned=true\n",
         {"Acme", "Other"},
         true},
        {"entries that are no key are left out",
         "[Package]\ntrustedKeys=Acme:" + aText.left(20) + ", :" + aText + ", Other:" + bText + "\n",
         {"Other"},
         false},
        {"allowUnsigned true", "[Package]\nallowUnsigned=true\n", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own file, named after the row, so one row cannot read another's
        // settings.
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".ini");
        ASSERT_TRUE(ziptest::writeFile(path, c.ini));
        const PackageTrust trust = PackageTrust::fromConfig(path, {});
        QStringList names;
        for (const PackageTrust::Key &key : trust.keys())
            names << key.name;
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(trust.allowUnsigned(), c.allowUnsigned);
    }
    // A configuration file that does not exist behaves like the "no file section" row: no keys,
    // and unsigned packages allowed.
    EXPECT_TRUE(PackageTrust::fromConfig(dir.filePath("missing.ini"), {}).allowUnsigned());
}

TEST(PackageTrust, EntryTextRoundTrips)
{
    const QByteArray key(32, '\x7f');
    PackageTrust::Key read;
    // keyText and parseKey must agree, so the text keyText writes parses back to the same name and
    // the same 32 bytes.
    ASSERT_TRUE(PackageTrust::parseKey(PackageTrust::keyText("Vendor A", key), &read));
    EXPECT_EQ(read.name, QStringLiteral("Vendor A"));
    EXPECT_EQ(read.publicKey, key);
    // An empty name still round-trips, yielding an entry whose name is empty.
    ASSERT_TRUE(PackageTrust::parseKey(PackageTrust::keyText(QString(), key), &read));
    EXPECT_TRUE(read.name.isEmpty());
    // Each of these names is refused; the comma and the colon are the characters the configuration
    // entries above use to separate entries and to separate a name from its key.
    for (const char *bad : {"a,b", "a:b", " a", "a\nb", "\"a\"", "a;b", "a\\b", "@a"})
        EXPECT_FALSE(PackageTrust::isUsableName(QString::fromLatin1(bad))) << bad;
    // Spaces inside a name and digits are allowed, as in "Acme Firmware" in the configuration
    // rows.
    EXPECT_TRUE(PackageTrust::isUsableName(QStringLiteral("Acme Firmware 2026")));
}

} // namespace
