// kestrel-pack end to end: packages it writes (folder and zip) read back through the
// program's own package code, and its images decrypt to the raw bytes.
#include "filecipher/cryptrc2.h"
#include "package/imagedecryptor.h"
#include "package/packageentry.h"
#include "package/packagekey.h"
#include "package/packagelocator.h"
#include "package/packagereader.h"
#include "package/packagesignature.h"
#include "package/packagetrust.h"
#include "package/packageverifier.h"
#include "package/ziptestwriter.h"
#include "support/testpaths.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#ifdef KESTREL_HAS_PACK

namespace {

const QString kHex = QStringLiteral("c0ffee00112233445566778899aabbccddeeff00112233445566778899aabb01");

// code is the module code as given to the tool, dashes allowed; expectedCode is what the package
// reader returns for it, with the dashes gone. For example, "01-02-03-04" reads back as
// "01020304".
struct RawImage
{
    const char *name;
    const char *code;
    const char *expectedCode;
    int size;
};

// The sizes range from a single byte and five bytes up to 300000, so both the smallest and
// multi-chunk images pass through the tool.
const RawImage kImages[] = {
    {"MCU_A.dat", "01-02-03-04", "01020304", 300000}, {"FPGA_A.dat", "A1B2C3D4", "A1B2C3D4", 65536},
    {"IC_00.dat", "10-20-30-40", "10203040", 1},      {"IC_01.dat", "1-1-1-1-2-2-2-2", "11112222", 4096},
    {"IC_02.dat", "55-66-77-88", "55667788", 5},
};

class KestrelPackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A fixed seed gives the same image bytes on every run.
        QRandomGenerator gen(42);
        for (const RawImage &image : kImages) {
            QByteArray bytes(image.size, '\0');
            for (char &c : bytes)
                c = char(gen.bounded(256));
            // The microcontroller's header gives the length of the program after it.
            if (QByteArray(image.name).startsWith("MCU"))
                bytes.replace(0, 4, QByteArray::fromHex("e0920400")); // 300000 - 256
            // m_raw keeps each source image under its package file name, so expectPackage can
            // compare each decrypted image with the bytes it came from.
            const QString raw = m_dir.filePath(QStringLiteral("raw/") + image.name + QStringLiteral(".bin"));
            ASSERT_TRUE(ziptest::writeFile(raw, bytes));
            m_raw.insert(image.name, bytes);
            // Each image becomes "--image NAME=RAWPATH:CODE", the form the tool's help text shows.
            m_imageArgs << "--image" << QStringLiteral("%1=%2:%3").arg(image.name, raw, image.code);
        }
    }

    // Runs the tool and waits up to 60 seconds. It returns the exit code, or -1 when the process
    // did not exit normally, so a crash never matches the expected statuses 0, 1 or 2.
    int run(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr)
    {
        QProcess pack;
        pack.start(TestPaths::pack(), args);
        EXPECT_TRUE(pack.waitForFinished(60000));
        if (out)
            *out = pack.readAllStandardOutput();
        if (err)
            *err = pack.readAllStandardError();
        return pack.exitStatus() == QProcess::NormalExit ? pack.exitCode() : -1;
    }

    // Locates, reads and decrypts the package in folder as the program does.
    void expectPackage(const QString &folder, const QByteArray &key)
    {
        // locate turns the output folder, whether a plain folder or a zip, into the path of its
        // description file.
        const PackageLocator::Location location = PackageLocator::locate(folder);
        PackageDescription description;
        const QMap<QString, QString> files =
            PackageReader::readPackageDescription(location.descriptionPath, description);
        // The description must list exactly the packed images, each with its module code stripped
        // of dashes.
        ASSERT_EQ(files.size(), int(std::size(kImages)));
        for (const RawImage &image : kImages)
            EXPECT_EQ(files.value(image.name), QString(image.expectedCode)) << image.name;
        EXPECT_EQ(description.packageVersion, QStringLiteral("V4.5.6 release"));
        EXPECT_EQ(description.moduleId, QStringLiteral("VK4800-M620"));

        for (const PackageEntry &entry :
             PackageEntry::fromDescription(files, description.descriptionFolder)) {
            SCOPED_TRACE(entry.filePath.toStdString());
            // Each entry's part type must equal the one derived from its file name alone.
            EXPECT_EQ(entry.partType, PackageEntry::partTypeOfFileName(QFileInfo(entry.filePath).fileName()));
            bool ok = false;
            const QByteArray image = ImageDecryptor::decryptImage(entry.filePath, key, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(image, m_raw.value(QFileInfo(entry.filePath).fileName()));
        }
    }

    // The options every package run needs; callers append a key option, or none, to take the key
    // from a configuration.
    QStringList common(const QString &out) const
    {
        return QStringList{"--out", out, "--version", "V4.5.6 release", "--module-id", "VK4800-M620"} +
               m_imageArgs;
    }

    QTemporaryDir m_dir;
    QMap<QString, QByteArray> m_raw;
    QStringList m_imageArgs;
};

TEST_F(KestrelPackTest, FolderLayoutReadsBackAndDecrypts)
{
    const QString out = m_dir.filePath("folder");
    // The folder layout puts Config.xml directly in the output folder.
    ASSERT_EQ(run(common(out) << "--key" << kHex), 0);
    EXPECT_TRUE(QFile::exists(out + "/Config.xml"));
    expectPackage(out, CryptRc2::keyFromHex(kHex));
}

// The version of an image goes into its FileInfo and reads back; an image without one
// has none.
TEST_F(KestrelPackTest, ImageVersionsReadBack)
{
    const QString out = m_dir.filePath("versions");
    ASSERT_EQ(run(common(out) << "--key" << kHex << "--image-version"
                              << "FPGA_A.dat=V2.0.10"
                              << "--image-version"
                              << "IC_02.dat=R7"),
              0);
    PackageDescription description;
    PackageReader::readPackageDescription(out + "/Config.xml", description);
    // Only the two images given --image-version appear in the versions map; the other three have
    // no entry.
    EXPECT_EQ(description.versions, (QMap<QString, QString>{{"FPGA_A.dat", "V2.0.10"}, {"IC_02.dat", "R7"}}));
    QFile config(out + "/Config.xml");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(config.readAll().contains("<Version>V2.0.10</Version>"));
}

TEST_F(KestrelPackTest, ZipLayoutReadsBackAndDecrypts)
{
    const QString out = m_dir.filePath("zipped");
    QByteArray stdOut;
    ASSERT_EQ(run(common(out) << "--zip"
                              << "VK4800_M620_V4.zip"
                              << "--key" << kHex,
                  &stdOut),
              0);
    // With --zip, the output folder holds only the named archive, and standard output names it.
    EXPECT_EQ(ziptest::treeOf(out), QStringList{"VK4800_M620_V4.zip"});
    EXPECT_TRUE(stdOut.contains("VK4800_M620_V4.zip"));
    expectPackage(out, CryptRc2::keyFromHex(kHex));
    // Once expectPackage has located the package, the images sit beside the zip under the
    // archive's base name in DATA_M620.
    EXPECT_TRUE(QFile::exists(out + "/VK4800_M620_V4/DATA_M620/IC_02.dat"));
}

TEST_F(KestrelPackTest, KeyFromAConfigurationFileOrTheOneBesideTheTool)
{
    const QString ini = m_dir.filePath("Other.ini");
    ASSERT_TRUE(ziptest::writeFile(ini, "[Package]\nkey=" + kHex.toLatin1() + "\n"));
    // --config takes the key from the given file. With no key option at all, the tool uses the
    // Config.ini beside its own binary, and the package must open with that key.
    ASSERT_EQ(run(common(m_dir.filePath("viaconfig")) << "--config" << ini), 0);
    expectPackage(m_dir.filePath("viaconfig"), CryptRc2::keyFromHex(kHex));

    ASSERT_EQ(run(common(m_dir.filePath("shipped"))), 0);
    expectPackage(m_dir.filePath("shipped"), PackageKey::fromConfig((TestPaths::binDir() + QStringLiteral("/Config/Config.ini"))));
}

TEST_F(KestrelPackTest, HelpAndUsageErrors)
{
    QByteArray out;
    // --help exits 0 and prints the image option's form on standard output.
    ASSERT_EQ(run({"--help"}, &out), 0);
    EXPECT_TRUE(out.contains("--image FILE.dat=RAWFILE:MODULECODE"));

    // This is the raw file SetUp wrote for MCU_A.dat.
    const QString raw = m_dir.filePath("raw/MCU_A.dat.bin");
    const QString dest = m_dir.filePath("bad");
    const struct
    {
        const char *what;
        QStringList args;
    } rows[] = {
        {"no out", {"--version", "V", "--key", kHex, "--image", "MCU_A.dat=" + raw + ":01020304"}},
        {"no version", {"--out", dest, "--key", kHex, "--image", "MCU_A.dat=" + raw + ":01020304"}},
        {"no image", {"--out", dest, "--version", "V", "--key", kHex}},
        {"zip name without M620",
         {"--out", dest, "--version", "V", "--key", kHex, "--zip", "VK4800", "--image",
          "MCU_A.dat=" + raw + ":01020304"}},
        {"image not .dat",
         {"--out", dest, "--version", "V", "--key", kHex, "--image", "MCU_A.bin=" + raw + ":01020304"}},
        {"code not 8",
         {"--out", dest, "--version", "V", "--key", kHex, "--image", "MCU_A.dat=" + raw + ":01-02-03"}},
        {"bad image argument", {"--out", dest, "--version", "V", "--key", kHex, "--image", "MCU_A.dat"}},
        {"short key",
         {"--out", dest, "--version", "V", "--key", kHex.left(62), "--image",
          "MCU_A.dat=" + raw + ":01020304"}},
        {"unknown option", {"--out", dest, "--bogus"}},
        {"version for an image not given",
         {"--out", dest, "--version", "V", "--key", kHex, "--image", "MCU_A.dat=" + raw + ":01020304",
          "--image-version", "FPGA_A.dat=V1.0.0"}},
        {"version without text",
         {"--out", dest, "--version", "V", "--key", kHex, "--image", "MCU_A.dat=" + raw + ":01020304",
          "--image-version", "MCU_A.dat="}},
        {"version with a blank",
         {"--out", dest, "--version", "V", "--key", kHex, "--image", "MCU_A.dat=" + raw + ":01020304",
          "--image-version", "MCU_A.dat=V1 beta"}},
        {"version longer than a board reports",
         {"--out", dest, "--version", "V", "--key", kHex, "--image", "MCU_A.dat=" + raw + ":01020304",
          "--image-version", "MCU_A.dat=V1.2.3.4.5.6.7.8.9"}},
        {"version twice",
         {"--out", dest, "--version", "V", "--key", kHex, "--image", "MCU_A.dat=" + raw + ":01020304",
          "--image-version", "MCU_A.dat=V1", "--image-version", "MCU_A.dat=V2"}},
    };
    // Every usage error exits 2 with the "kestrel-pack: " prefix, and never echoes the first 16
    // digits of the key.
    for (const auto &row : rows) {
        QByteArray err;
        EXPECT_EQ(run(row.args, nullptr, &err), 2) << row.what;
        EXPECT_TRUE(err.startsWith("kestrel-pack: ")) << row.what;
        EXPECT_FALSE(err.contains(kHex.left(16).toLatin1())) << row.what;
    }
    EXPECT_FALSE(QFile::exists(dest));

    // A raw image that does not exist fails the run without leaving a package behind.
    QByteArray err;
    // A raw file that cannot be read is a run failure, status 1 rather than 2, and leaves nothing
    // at dest even when zipping.
    EXPECT_EQ(run({"--out", dest, "--zip", "X_M620", "--version", "V", "--key", kHex, "--image",
                   "MCU_A.dat=" + m_dir.filePath("absent.bin") + ":01020304"},
                  nullptr, &err),
              1);
    EXPECT_TRUE(ziptest::treeOf(dest).isEmpty());
}

// Images that no part could be written from are refused before anything is written:
// an empty one, an MCU image that is only its header or whose header gives no program
// or one beyond the flash, and two images for one part.
TEST_F(KestrelPackTest, RefusesImagesThatCannotBeWritten)
{
    // Writes bytes to a file under bad-raw/ and returns its path.
    auto raw = [this](const char *name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(QStringLiteral("bad-raw/") + name);
        EXPECT_TRUE(ziptest::writeFile(path, bytes));
        return path;
    };
    const QString empty = raw("empty.bin", QByteArray());
    // Four length bytes and 252 zeros make exactly 256 bytes, so nothing follows the header.
    const QString headerOnly = raw("header.bin", QByteArray::fromHex("04000000") + QByteArray(252, '\0'));
    const QString shortMcu = raw("short.bin", QByteArray(100, '\1'));
    // A zero length field: the expected message reports a program of 0 bytes.
    const QString noProgram = raw("noprogram.bin", QByteArray(4, '\0') + QByteArray(300, '\2'));
    // The length field here is one over the flash limit: the message expects 524033 bytes against
    // a maximum of 524032.
    const QString beyondFlash = raw("beyond.bin", QByteArray::fromHex("01ff0700") + QByteArray(300, '\3'));
    // A good raw file, used under two FPGA names to break the rule of one image per part.
    const QString good = m_dir.filePath("raw/FPGA_A.dat.bin");
    const QString dest = m_dir.filePath("refused");
    const struct
    {
        const char *what;
        QStringList images;
        const char *message;
    } rows[] = {
        {"empty image", {"IC_00.dat=" + empty + ":01020304"}, "the image IC_00.dat ("},
        {"empty MCU image", {"MCU_A.dat=" + empty + ":01020304"}, " is empty; nothing was written"},
        {"MCU header only", {"MCU_A.dat=" + headerOnly + ":01020304"}, "the MCU image MCU_A.dat ("},
        {"MCU shorter than its header",
         {"MCU_A.dat=" + shortMcu + ":01020304"},
         "is 100 bytes, no more than its 256-byte header: it holds no program"},
        {"MCU header without length",
         {"MCU_A.dat=" + noProgram + ":01020304"},
         "gives a program of 0 bytes, which does not fit the flash (1 to 524032 bytes)"},
        {"MCU header beyond the flash",
         {"MCU_A.dat=" + beyondFlash + ":01020304"},
         "gives a program of 524033 bytes, which does not fit the flash"},
        {"two FPGA images",
         {"FPGA_A.dat=" + good + ":01020304", "FPGA_B.dat=" + good + ":01020304"},
         "2 images for FPGA: FPGA_A.dat and FPGA_B.dat; a package holds one image per part"},
    };
    for (const auto &row : rows) {
        // Each refusal is checked for both the folder and the zip layout, and nothing may exist at
        // dest after either.
        for (bool zip : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (zip ? ", zip" : ", folder"));
            QStringList args{"--out", dest, "--version", "V", "--key", kHex};
            if (zip)
                args << "--zip"
                     << "X_M620";
            for (const QString &image : row.images)
                args << "--image" << image;
            QByteArray err;
            EXPECT_EQ(run(args, nullptr, &err), 2);
            EXPECT_TRUE(err.startsWith("kestrel-pack: ")) << err.constData();
            EXPECT_TRUE(err.contains(row.message)) << err.constData();
            EXPECT_FALSE(QFile::exists(dest));
        }
    }
    // These runs sit outside the table to check messages that carry run-time values: the 256-byte
    // size of the header-only file and the empty file's own path.
    QByteArray err;
    run({"--out", dest, "--version", "V", "--key", kHex, "--image", "MCU_A.dat=" + headerOnly + ":01020304"},
        nullptr, &err);
    EXPECT_TRUE(err.contains("is 256 bytes, no more than its 256-byte header: it holds no program"))
        << err.constData();
    run({"--out", dest, "--version", "V", "--key", kHex, "--image", "IC_00.dat=" + empty + ":01020304"},
        nullptr, &err);
    EXPECT_TRUE(err.contains("the image IC_00.dat (" + QFile::encodeName(empty) + ") is empty"))
        << err.constData();
}

// Key generation and signing: the secret key stays in an owner-only file and out of the
// output, both layouts carry "Config.xml.sig" beside "Config.xml", and the program
// accepts them only under a trust that lists the public key.
TEST_F(KestrelPackTest, GeneratedKeySignsBothLayouts)
{
    const QString prefix = m_dir.filePath("keys/vendor");
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("keys")));
    QByteArray out;
    QByteArray err;
    // --gen-key writes prefix.key and prefix.pub and prints the public entry.
    ASSERT_EQ(run({"--gen-key", prefix, "--key-name", "Test Vendor"}, &out, &err), 0) << err.constData();
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(prefix + ".key").constData(), &st), 0);
    // The secret key file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The key file holds one line with the secret after a space; decoded from base64 it must be 64
    // bytes long.
    const QByteArray secretLine = ziptest::readAll(prefix + ".key").trimmed();
    const QByteArray secretText = secretLine.split(' ').value(1);
    ASSERT_EQ(QByteArray::fromBase64(secretText).size(), 64) << secretLine.constData();
    // The first 24 characters of the encoded secret may appear in neither output stream.
    EXPECT_FALSE(out.contains(secretText.left(24)));
    EXPECT_FALSE(err.contains(secretText.left(24)));
    // The .pub file holds the trust entry that the tool also prints after "public key: ".
    const QString entry = QString::fromUtf8(ziptest::readAll(prefix + ".pub")).trimmed();
    EXPECT_TRUE(out.contains("public key: " + entry.toUtf8())) << out.constData();
    PackageTrust::Key key;
    ASSERT_TRUE(PackageTrust::parseKey(entry, &key));
    EXPECT_EQ(key.name, QStringLiteral("Test Vendor"));
    // The public half is the tail of the secret key.
    EXPECT_EQ(key.publicKey, QByteArray::fromBase64(secretText).right(32));

    // An existing key pair is never replaced.
    EXPECT_EQ(run({"--gen-key", prefix}, nullptr, &err), 1);
    // The refused second --gen-key left the key file byte for byte as it was.
    EXPECT_EQ(ziptest::readAll(prefix + ".key").trimmed(), secretLine);

    // This trust holds only the generated key and refuses unsigned packages.
    PackageTrust trust;
    trust.addKey(key);
    trust.setAllowUnsigned(false);
    const QString folder = m_dir.filePath("signed-folder");
    const QString zipped = m_dir.filePath("signed-zip");
    ASSERT_EQ(run(common(folder) << "--key" << kHex << "--sign-key" << prefix + ".key"), 0);
    ASSERT_EQ(run(common(zipped) << "--key" << kHex << "--zip"
                                 << "VK4800_M620_S"
                                 << "--sign-key" << prefix + ".key"),
              0);
    // For each layout, the signature sits beside Config.xml, and the description lists every
    // image's SHA-256 and size.
    for (const QString &package : {folder, zipped}) {
        SCOPED_TRACE(package.toStdString());
        const PackageLocator::Location location = PackageLocator::locate(package);
        const QDir data = QFileInfo(location.descriptionPath).dir();
        EXPECT_TRUE(data.exists("Config.xml.sig"));
        // Every image is listed with the SHA-256 of its encrypted file.
        const QByteArray xml = ziptest::readAll(location.descriptionPath);
        for (const RawImage &image : kImages) {
            EXPECT_TRUE(xml.contains(
                "<Sha256>" + PackageVerifier::fileSha256(data.filePath(image.name)).toLatin1() + "</Sha256>"))
                << image.name;
            // And with its size, which bounds what the program reads of it.
            EXPECT_TRUE(xml.contains(
                "<Size>" + QByteArray::number(QFileInfo(data.filePath(image.name)).size()) + "</Size>"))
                << image.name;
        }

        PackageDescription description;
        // Under the trust, every image entry is read and the signer's name reported. Under an
        // empty trust, nothing is read and the refusal says "not trusted".
        EXPECT_EQ(PackageReader::readPackageDescription(location.descriptionPath, description, trust).size(),
                  int(std::size(kImages)))
            << description.refusal.toStdString();
        EXPECT_TRUE(description.isSigned);
        EXPECT_EQ(description.signer, QStringLiteral("Test Vendor"));
        EXPECT_TRUE(
            PackageReader::readPackageDescription(location.descriptionPath, description, PackageTrust())
                .isEmpty());
        EXPECT_TRUE(description.refusal.contains("not trusted")) << description.refusal.toStdString();
    }

    // Packing the folder again unsigned drops the signature that no longer fits.
    ASSERT_EQ(run(common(folder) << "--key" << kHex), 0);
    // Config.xml.sig is gone from the repacked folder.
    EXPECT_FALSE(QFile::exists(folder + "/Config.xml.sig"));

    const struct
    {
        const char *what;
        QStringList args;
        int status;
    } rows[] = {
        {"a key name with a colon", {"--gen-key", m_dir.filePath("keys/bad"), "--key-name", "a:b"}, 1},
        {"--gen-key with a package option", {"--gen-key", m_dir.filePath("keys/other"), "--out", folder}, 2},
        {"--key-name without --gen-key",
         common(m_dir.filePath("x")) << "--key" << kHex << "--key-name"
                                     << "n",
         2},
        {"a signing key file that is none",
         common(m_dir.filePath("y")) << "--key" << kHex << "--sign-key" << prefix + ".pub", 2},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(run(row.args, nullptr, &err), row.status) << row.what;
        EXPECT_TRUE(err.startsWith("kestrel-pack: ")) << row.what;
    }
    // The refused key generations leave no key file behind.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("keys/bad.key")));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("keys/other.key")));
}

} // namespace

#endif
