// A signer's name given to kestrel-pack --gen-key comes back unchanged from the .pub file,
// from the trust list of the program configuration and in the signer line of a package
// it signed, or kestrel-pack refuses it and writes nothing.
#include "package/packagelocator.h"
#include "package/packagereader.h"
#include "package/packagetrust.h"
#include "package/ziptestwriter.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef KESTREL_HAS_PACK

namespace {

// Starts kestrel-pack with args and waits up to 60 s. It returns the exit code, or -1 if the
// process did not end normally, and copies its standard error into err when err is given. A
// timeout only fails the expectation, so the status is still read afterwards.
int runPack(const QStringList &args, QByteArray *err = nullptr)
{
    QProcess pack;
    pack.start(TestPaths::pack(), args);
    EXPECT_TRUE(pack.waitForFinished(60000));
    if (err)
        *err = pack.readAllStandardError();
    // A crash maps to -1, so it can never pass for a refusal (1) or a success (0).
    return pack.exitStatus() == QProcess::NormalExit ? pack.exitCode() : -1;
}

TEST(KeyNames, RoundTripOrAreRefusedAtGeneration)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This is written as the key= entry of every configuration beside the trusted list. The test
    // checks nothing else about it.
    const QString kHex = QStringLiteral("c0ffee00112233445566778899aabbccddeeff00112233445566778899aabb01");
    const QString raw = dir.filePath("raw.bin");
    // The 3000-byte file is the one image each signed package carries, as FPGA_A.dat.
    ASSERT_TRUE(ziptest::writeFile(raw, QByteArray(3000, 'r')));
    struct Case
    {
        QString name;
        bool kept; // false: refused at generation
    };
    // The refused names hold a separator, quotes, a leading blank, a control character or one of
    // the named invisible or direction characters. The kept names show that non-ASCII text, '@',
    // '#', '=', brackets and doubled blanks all survive.
    const Case cases[] = {
        {QStringLiteral("a;b"), false},
        {QString::fromUtf8("Caf\xc3\xa9"), true},
        {QStringLiteral("a\\x3ab"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\rb"), false},
        {QStringLiteral("a\tb"), false},
        {QString::fromUtf8("a\xe2\x80\xa8"
                           "b"),
         false}, // LINE SEPARATOR
        {QString::fromUtf8("a\xe2\x80\xa9"
                           "b"),
         false}, // PARAGRAPH SEPARATOR
        {QString::fromUtf8("a\xe2\x80\xae"
                           "b"),
         false}, // RIGHT-TO-LEFT OVERRIDE
        {QString::fromUtf8("a\xe2\x81\xa6"
                           "b"),
         false}, // LEFT-TO-RIGHT ISOLATE
        {QString::fromUtf8("a\xe2\x80\x8b"
                           "b"),
         false}, // ZERO WIDTH SPACE
        {QStringLiteral("a,b"), false},
        {QStringLiteral("a:b"), false},
        {QStringLiteral("\"a\""), false},
        {QStringLiteral(" a"), false},
        {QStringLiteral("@@a"), false},
        {QStringLiteral("Acme #2 = [best]"), true},
        {QStringLiteral("x@y.example"), true},
        {QStringLiteral("two  blanks"), true},
        {QString::fromUtf8("\xe4\xbe\x9b\xe5\xba\x94\xe5\x95\x86 \xc3\x9c\xc3\xb1\xc3\xaf \xf0\x9f\x94\x91"),
         true},
    };
    // n gives each case its own key, configuration and package files in the one shared temporary
    // folder.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The third case, for example, writes key3.pub and key3.key.
        const QString prefix = dir.filePath(QStringLiteral("key%1").arg(++n));
        QByteArray err;
        const int status = runPack({"--gen-key", prefix, "--key-name", c.name}, &err);
        // A refused name must exit with 1, give the message, and leave neither half of the key
        // pair on disk.
        if (!c.kept) {
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(err.contains("the key name may not hold")) << err.constData();
            EXPECT_FALSE(QFile::exists(prefix + ".pub"));
            EXPECT_FALSE(QFile::exists(prefix + ".key"));
            continue;
        }
        ASSERT_EQ(status, 0) << err.constData();
        const QByteArray pub = ziptest::readAll(prefix + ".pub");

        // The .pub file, as a trusted-keys folder reads it.
        PackageTrust::Key fromFile;
        // The .pub text must parse as a trusted-keys folder reads it, and the name must come back
        // unchanged.
        ASSERT_TRUE(PackageTrust::parseKeyFile(pub, &fromFile));
        EXPECT_EQ(fromFile.name, c.name);

        // The .pub line pasted into the configuration's list, beside another entry.
        const QString config = dir.filePath(QStringLiteral("Config%1.ini").arg(n));
        // The trimmed .pub line is followed by ", Other:" and the base64 of 32 'o' bytes. The name
        // therefore has to survive being parsed beside a second entry in the same value.
        ASSERT_TRUE(ziptest::writeFile(config, "[Package]\nkey=" + kHex.toLatin1() +
                                                   "\ntrustedKeys=" + pub.trimmed() +
                                                   ", Other:" + QByteArray(32, 'o').toBase64() + "\n"));
        const PackageTrust trust = PackageTrust::fromConfig(config, {});
        // Exactly two keys are expected: a name that split or swallowed an entry would change the
        // count. The problems are printed when the count is wrong.
        ASSERT_EQ(trust.keys().size(), 2) << trust.problems().join('\n').toStdString();
        EXPECT_EQ(trust.keys().first().name, c.name);
        // The key taken from the configuration must be the same key as the one in the .pub file,
        // not just carry the same name.
        EXPECT_EQ(trust.keys().first().publicKey, fromFile.publicKey);
        EXPECT_TRUE(trust.problems().isEmpty());

        // The signer line of a package it signed.
        const QString out = dir.filePath(QStringLiteral("package%1").arg(n));
        // This packs and signs a one-image package with the generated .key, using the
        // configuration whose trust list holds that key.
        ASSERT_EQ(runPack({"--out", out, "--version", "PKG-NAMES", "--config", config, "--image",
                           "FPGA_A.dat=" + raw + ":01-02-03-04", "--sign-key", prefix + ".key"},
                          &err),
                  0)
            << err.constData();
        const PackageLocator::Location location = PackageLocator::locate(out);
        PackageDescription description;
        // Read against the same trust, the description must list its one image. The refusal text
        // is shown if it does not.
        EXPECT_EQ(PackageReader::readPackageDescription(location.descriptionPath, description, trust).size(),
                  1)
            << description.refusal.toStdString();
        EXPECT_TRUE(description.isSigned);
        EXPECT_EQ(description.signer, c.name);
    }
}

} // namespace

#endif
