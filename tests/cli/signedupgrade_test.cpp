// Signed packages end to end: kestrel-pack makes the keys and the packages, kestrel-cli
// upgrades the chassis simulator with them under a configuration that trusts one key.
// A refused package must not reach the chassis at all: the simulator logs every byte it
// receives (--verbose) and dumps every image it completes.
#include "cli/toolrun.h"
#include "support/simprocess.h"
#include "support/testimages.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#if defined(KESTREL_HAS_CLI) && defined(KESTREL_HAS_SIM) && defined(KESTREL_HAS_PACK)

namespace {

using CliTesting::ToolRun;

class SignedUpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        writeConfig("");
    }

    // The program configuration; package: more lines of its [Package] section.
    void writeConfig(const QByteArray &package)
    {
        QFile f(m_config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(CliTesting::simConfig(m_socket, "key=" + QByteArray(64, 'c') + "\n" + package));
    }

    ToolRun run(const QString &program, const QStringList &args)
    {
        return CliTesting::runTool(program, args, m_config, m_dir.filePath("data"), 90000);
    }

    // A key pair from kestrel-pack; returns the secret key file and sets *entry to the
    // line of its public key file.
    QString newKey(const QString &prefix, const QString &name, QString *entry)
    {
        const QString path = m_dir.filePath(prefix);
        const ToolRun r = run(TestPaths::pack(), {"--gen-key", path, "--key-name", name});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        QFile pub(path + ".pub");
        EXPECT_TRUE(pub.open(QIODevice::ReadOnly));
        *entry = QString::fromUtf8(pub.readAll()).trimmed();
        return path + ".key";
    }

    // A package of one FPGA image, signed with signKey unless it is empty.
    QString pack(const QByteArray &image, const QString &signKey)
    {
        const QString out = m_dir.filePath(QStringLiteral("package%1").arg(++m_packages));
        const QString raw = out + "-raw.bin";
        QFile f(raw);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();
        QStringList args{"--out",    out,      "--version", "PKG-SIGNED",
                         "--config", m_config, "--image",   "FPGA_A.dat=" + raw + ":01-02-03-04"};
        if (!signKey.isEmpty())
            args << "--sign-key" << signKey;
        const ToolRun r = run(TestPaths::pack(), args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return out;
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_config;
    int m_packages = 0;
};

// What reached the simulator: every byte it received, every request it decoded, every
// connection to its adapter socket (log lines of --verbose).
QStringList whatTheSimulatorGot(SimProcess &sim)
{
    QStringList lines;
    const QRegularExpression got(QStringLiteral("^.*\\b(in (normal|boot)\\w* [0-9a-f]{2}|request [0-9a-f]+|"
                                                "control client connected).*$"),
                                 QRegularExpression::MultilineOption);
    auto it = got.globalMatch(sim.log());
    while (it.hasNext())
        lines << it.next().captured(0);
    return lines;
}

TEST_F(SignedUpgradeTest, RefusedPackagesSendNothingAndTheTrustedOneIsWritten)
{
    QString vendorEntry;
    QString strangerEntry;
    const QString vendorKey = newKey("vendor", "Acme Firmware", &vendorEntry);
    const QString strangerKey = newKey("stranger", "Stranger", &strangerEntry);
    ASSERT_TRUE(vendorEntry.startsWith("Acme Firmware:")) << vendorEntry.toStdString();
    const QByteArray trusted = "trustedKeys=" + vendorEntry.toUtf8() + "\n";
    const QByteArray image = TestImages::versionedImage("F7.0.0", 6000, 3);

    struct Case
    {
        const char *name;
        QString package;
        QByteArray packageSettings;
        int status;
        // A piece of the message on stderr (refusals) or the signer in the JSON report.
        const char *text;
    };
    // The image of a second package, encrypted with the same key but other content,
    // replaces the signed package's image.
    const QString changed = pack(image, vendorKey);
    const QString other = pack(TestImages::versionedImage("F6.6.6", 6000, 4), QString());
    ASSERT_TRUE(QFile::remove(QDir(changed).filePath("FPGA_A.dat")));
    ASSERT_TRUE(QFile::copy(QDir(other).filePath("FPGA_A.dat"), QDir(changed).filePath("FPGA_A.dat")));

    const Case cases[] = {
        {"signed with a key that is not trusted", pack(image, strangerKey), trusted, 5,
         "signed with a key that is not trusted"},
        {"signed, then its image changed", changed, trusted, 5, "FPGA_A.dat differs from Config.xml"},
        {"unsigned while unsigned packages are not allowed", pack(image, QString()),
         trusted + "allowUnsigned=false\n", 5, "is not signed"},
        {"signed with the trusted key", pack(image, vendorKey), trusted + "allowUnsigned=false\n", 0,
         "Acme Firmware"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.packageSettings);
        const QString dump = m_dir.filePath(QStringLiteral("dump-%1").arg(&c - cases));
        ASSERT_TRUE(QDir().mkpath(dump));
        SimProcess sim({"--control", m_socket, "--mcu-version", "V1.0.0", "--fpga-version", "F1.0.0",
                        "--verbose", "--dump-images", dump});
        ASSERT_TRUE(sim.started()) << sim.output().toStdString();

        const ToolRun upgrade = run(TestPaths::cli(), {"upgrade", c.package, "--port", sim.pty(), "--json"});
        EXPECT_EQ(upgrade.status, c.status) << upgrade.err.toStdString();
        const QStringList images = QDir(dump).entryList(QDir::Files);
        if (c.status != 0) {
            EXPECT_TRUE(upgrade.err.contains(QLatin1String(c.text))) << upgrade.err.toStdString();
            EXPECT_TRUE(upgrade.err.contains("nothing was sent to the chassis")) << upgrade.err.toStdString();
            // With --json the refusal is the documented error object, also before any report.
            const QJsonObject error = QJsonDocument::fromJson(upgrade.out.toUtf8()).object().value("error").toObject();
            EXPECT_EQ(error.value("code").toInt(), 5) << upgrade.out.toStdString();
            EXPECT_TRUE(error.value("message").toString().contains(QLatin1String(c.text))) << upgrade.out.toStdString();
            EXPECT_EQ(whatTheSimulatorGot(sim), QStringList()) << sim.log().toStdString();
            EXPECT_EQ(images, QStringList());
        } else {
            const QJsonObject report = QJsonDocument::fromJson(upgrade.out.toUtf8()).object();
            EXPECT_EQ(report.value("result").toString(), "success") << upgrade.out.toStdString();
            EXPECT_EQ(report.value("signed").toBool(), true);
            EXPECT_EQ(report.value("signer").toString(), QLatin1String(c.text));
            EXPECT_TRUE(upgrade.err.contains("signed by Acme Firmware")) << upgrade.err.toStdString();
            // The same checks see the upgrade that did go through.
            EXPECT_FALSE(whatTheSimulatorGot(sim).isEmpty());
            ASSERT_EQ(images.size(), 1);
            QFile written(QDir(dump).filePath(images.first()));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), image);
        }
    }
}

// An unsigned package passes only when the configuration allows it: allowUnsigned read
// strictly, and a trusted key (listed or in the trusted-keys folder) refusing unsigned
// packages unless allowUnsigned is true. Keys in the folder are trusted like listed ones;
// a folder every user may write is refused.
TEST_F(SignedUpgradeTest, UnsignedPackagesAndTheTrustedKeysFolder)
{
    QString vendorEntry;
    const QString vendorKey = newKey("vendor", "Folder Vendor", &vendorEntry);
    const QString keys = m_dir.filePath("trusted-keys.d");
    ASSERT_TRUE(QDir().mkpath(keys));
    ASSERT_TRUE(QFile::copy(m_dir.filePath("vendor.pub"), QDir(keys).filePath("vendor.pub")));
    QFile::setPermissions(keys, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    const QString emptyKeys = m_dir.filePath("no-keys.d");
    ASSERT_TRUE(QDir().mkpath(emptyKeys));
    const QByteArray listed = "trustedKeys=" + vendorEntry.toUtf8() + "\n";
    const QByteArray image = TestImages::versionedImage("F7.1.0", 3000, 6);
    const QString unsigned_ = pack(image, QString());
    const QString signedByVendor = pack(image, vendorKey);

    struct Case
    {
        const char *name;
        QString package;
        QByteArray packageSettings;
        QString keyFolder;
        bool worldWritable; // the folder
        int status;
        // A piece of the refusal on stderr, or the signer in the JSON report ("" unsigned).
        const char *text;
    };
    const Case cases[] = {
        {"allowUnsigned=no", unsigned_, "allowUnsigned=no\n", emptyKeys, false, 5,
         "is not signed (no Config.xml.sig) and Package/allowUnsigned is false"},
        {"allowUnsigned=maybe", unsigned_, "allowUnsigned=maybe\n", emptyKeys, false, 5,
         "Package/allowUnsigned is \"maybe\", which is not a boolean"},
        {"a listed key and no allowUnsigned line", unsigned_, listed, emptyKeys, false, 5,
         "signing keys are trusted, so unsigned packages are refused unless Package/allowUnsigned is true"},
        {"a key in the folder and no allowUnsigned line", unsigned_, "", keys, false, 5,
         "signing keys are trusted"},
        {"a listed key and allowUnsigned=true", unsigned_, listed + "allowUnsigned=true\n", emptyKeys, false, 0,
         ""},
        {"signed by the key in the folder", signedByVendor, "", keys, false, 0, "Folder Vendor"},
        {"signed by the key in a folder every user may write", signedByVendor, "", keys, true, 5,
         "signed with a key that is not trusted"},
    };
    const QByteArray savedFolder = qgetenv("KESTREL_TRUSTED_KEYS_DIR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.packageSettings);
        qputenv("KESTREL_TRUSTED_KEYS_DIR", QFile::encodeName(c.keyFolder));
        ASSERT_EQ(::chmod(QFile::encodeName(keys).constData(), c.worldWritable ? 0777 : 0755), 0);
        const QString dump = m_dir.filePath(QStringLiteral("dump-unsigned-%1").arg(&c - cases));
        ASSERT_TRUE(QDir().mkpath(dump));
        SimProcess sim({"--control", m_socket, "--mcu-version", "V1.0.0", "--fpga-version", "F1.0.0",
                        "--verbose", "--dump-images", dump});
        ASSERT_TRUE(sim.started()) << sim.output().toStdString();
        const ToolRun upgrade = run(TestPaths::cli(), {"upgrade", c.package, "--port", sim.pty(), "--json"});
        EXPECT_EQ(upgrade.status, c.status) << upgrade.err.toStdString();
        const QStringList images = QDir(dump).entryList(QDir::Files);
        if (c.status != 0) {
            EXPECT_TRUE(upgrade.err.contains(QLatin1String(c.text))) << upgrade.err.toStdString();
            EXPECT_TRUE(upgrade.err.contains("nothing was sent to the chassis")) << upgrade.err.toStdString();
            EXPECT_EQ(whatTheSimulatorGot(sim), QStringList()) << sim.log().toStdString();
            EXPECT_EQ(images, QStringList());
        } else {
            const QJsonObject report = QJsonDocument::fromJson(upgrade.out.toUtf8()).object();
            EXPECT_EQ(report.value("result").toString(), "success") << upgrade.out.toStdString();
            EXPECT_EQ(report.value("signer").toString(), QLatin1String(c.text));
            EXPECT_EQ(images.size(), 1);
        }
        if (c.worldWritable) {
            EXPECT_TRUE(upgrade.err.contains(QStringLiteral("the trusted-keys folder %1 is writable by every user")
                                                 .arg(keys)))
                << upgrade.err.toStdString();
        }
    }
    ASSERT_EQ(::chmod(QFile::encodeName(keys).constData(), 0755), 0);
    if (savedFolder.isNull())
        qunsetenv("KESTREL_TRUSTED_KEYS_DIR");
    else
        qputenv("KESTREL_TRUSTED_KEYS_DIR", savedFolder);
}

// Without a signature the JSON report says so; the default configuration lets an
// unsigned package through.
TEST_F(SignedUpgradeTest, AnUnsignedPackageIsReportedAsUnsigned)
{
    SimProcess sim({"--control", m_socket, "--mcu-version", "V1.0.0", "--fpga-version", "F1.0.0"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();
    const ToolRun upgrade =
        run(TestPaths::cli(), {"upgrade", pack(TestImages::versionedImage("F8.0.0", 3000, 5), QString()),
                               "--port", sim.pty(), "--json"});
    ASSERT_EQ(upgrade.status, 0) << upgrade.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(upgrade.out.toUtf8()).object();
    EXPECT_EQ(report.value("signed").toBool(true), false);
    EXPECT_TRUE(report.contains("signer"));
    EXPECT_TRUE(report.value("signer").isNull());
    EXPECT_TRUE(upgrade.err.contains(", unsigned)")) << upgrade.err.toStdString();
}

} // namespace

#endif
