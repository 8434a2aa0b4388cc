/*
 * Checks how InforOfConfig turns an INI file into typed settings. Each test writes INI text into
 * its own temporary file, then builds an InforOfConfig from that path or calls a static reader
 * such as languageSetting, deviceOf or producerModeOf. The checks cover the defaults for missing
 * or empty files, clamping of the reply timeout with a warning, the version label, the component
 * flags, the Device group and the strict boolean reads. Further tests cover copy assignment, the
 * default path below the current directory, and a shipped Config.ini that must hold every key the
 * program reads.
 */
#include "common/languagetable.h"
#include "datamodel/inforofconfig.h"
#include "common/languagetable.h"
#include "platform/adapterfactory.h"
#include "platform/adaptermarker.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The fixture owns one temporary directory, and m_files numbers the INI files written into it.
class InforOfConfigTest : public ::testing::Test
{
protected:
    // Every path a test builds lies inside m_dir, so a directory that failed to be created stops
    // the test here.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Every call gets a file of its own: QSettings caches a file by path and may not notice a
    // rewrite of the same size within the same second.
    QString writeIni(const QByteArray &content, QString name = QString())
    {
        // With no name given, the counter yields Config1.ini, Config2.ini and so on. A test that
        // passes an explicit name, such as Config/Config.ini, must create the subdirectory itself
        // first.
        if (name.isEmpty())
            name = QStringLiteral("Config%1.ini").arg(++m_files);
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // If the file cannot be opened the path comes back empty, and InforOfConfig then reads it
        // as a missing file.
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

TEST_F(InforOfConfigTest, ReadsEveryValueIntoItsOwnField)
{
    // Distinct values everywhere, so a swapped key or getter shows.
    const QString path = writeIni("[Version]\nversion_major=3\nversion_minor=14\nversion_release=15\n"
                                  "version_suffix=rc9\n"
                                  "[TimeOut]\ntimeout=1500\n"
                                  "[CPU]\ncheck=true\nnormal=11\nlevel=21\n"
                                  "[GPU]\ncheck=false\nnormal=12\nlevel=22\n"
                                  "[Memory]\ncheck=true\nnormal=13\nlevel=23\n");
    const InforOfConfig config(path);
    EXPECT_EQ(config.versionMajor(), QStringLiteral("3"));
    EXPECT_EQ(config.versionMinor(), QStringLiteral("14"));
    EXPECT_EQ(config.versionRelease(), QStringLiteral("15"));
    EXPECT_EQ(config.versionSuffix(), QStringLiteral("rc9"));
    EXPECT_EQ(config.timeout(), 1500);
    EXPECT_TRUE(config.cpuCheck());
    EXPECT_EQ(config.cpuNormal(), 11);
    EXPECT_EQ(config.cpuLevel(), 21);
    EXPECT_FALSE(config.gpuCheck());
    EXPECT_EQ(config.gpuNormal(), 12);
    EXPECT_EQ(config.gpuLevel(), 22);
    EXPECT_TRUE(config.memoryCheck());
    EXPECT_EQ(config.memoryNormal(), 13);
    EXPECT_EQ(config.memoryLevel(), 23);
}

// Each pass turns exactly one flag on and reads all six. This catches a getter or a
// componentEnabled lookup that reads a neighbouring key.
TEST_F(InforOfConfigTest, EachComponentFlagHasItsOwnKey)
{
    using Getter = bool (InforOfConfig::*)() const;
    const struct
    {
        const char *name;
        Getter getter;
    } flags[] = {
        {"INPUT_SDL_HDMI_SL", &InforOfConfig::inputSdlHdmiSl},
        {"INPUT_SDI_HDMI_4K", &InforOfConfig::inputSdiHdmi4k},
        {"OUTPUT_DVI_SL", &InforOfConfig::outputDviSl},
        {"OUTPUT_HDMI_SL", &InforOfConfig::outputHdmiSl},
        {"OUTPUT_SDI_SL", &InforOfConfig::outputSdiSl},
        {"OUTPUT_DP_HDMI_4K", &InforOfConfig::outputDpHdmi4k},
    };
    for (const auto &on : flags) {
        const QString path = writeIni(QByteArray("[Component]\n") + on.name + "=true\n");
        const InforOfConfig config(path);
        for (const auto &flag : flags) {
            // A flag is expected true only when its entry is the one written, so the rows are
            // compared by address.
            const bool expected = &flag == &on;
            EXPECT_EQ((config.*flag.getter)(), expected) << on.name << " set, reading " << flag.name;
            // componentEnabled accepts the key with the group prefix, and the next check shows it
            // also accepts the bare key.
            EXPECT_EQ(config.componentEnabled(QStringLiteral("Component/") + QLatin1String(flag.name)),
                      expected);
            EXPECT_EQ(config.componentEnabled(QLatin1String(flag.name)), expected);
        }
    }
    const InforOfConfig config(writeIni("[Component]\nOUTPUT_DVI_SL=true\n"));
    // A leading slash before the group is accepted, but case matters, and an unknown key reads
    // false.
    EXPECT_TRUE(config.componentEnabled(QStringLiteral("/Component/OUTPUT_DVI_SL")));
    EXPECT_FALSE(config.componentEnabled(QStringLiteral("Component/output_dvi_sl")));
    EXPECT_FALSE(config.componentEnabled(QStringLiteral("Component/PCIE_SL")));
}

// Zero, a missing key, an empty value and non-numeric text all fall back to 2000 with no warning.
// Values below 500 become 500, and values above 300000 become 300000, each with a warning. The
// bounds 500 and 300000 themselves are kept without a warning. The int extremes check that
// clamping does not overflow.
TEST_F(InforOfConfigTest, TimeoutFallsBackTo2000ForZeroOrMissingAndStaysInRange)
{
    const struct
    {
        const char *ini;
        int expected;
        const char *warning; // empty: none
    } cases[] = {
        {"[TimeOut]\ntimeout=0\n", 2000, ""},
        {"[Other]\nx=1\n", 2000, ""},
        {"[TimeOut]\ntimeout=\n", 2000, ""},
        {"[TimeOut]\ntimeout=abc\n", 2000, ""},
        {"[TimeOut]\ntimeout=-5\n", 500, "TimeOut/timeout=-5 is below the shortest reply limit of 500 ms"},
        {"[TimeOut]\ntimeout=1\n", 500, "TimeOut/timeout=1 is below the shortest reply limit of 500 ms"},
        {"[TimeOut]\ntimeout=20\n", 500, "TimeOut/timeout=20 is below"},
        {"[TimeOut]\ntimeout=499\n", 500, "TimeOut/timeout=499 is below"},
        {"[TimeOut]\ntimeout=500\n", 500, ""},
        {"[TimeOut]\ntimeout=5000\n", 5000, ""},
        {"[TimeOut]\ntimeout=300000\n", 300000, ""},
        {"[TimeOut]\ntimeout=300001\n", 300000,
         "TimeOut/timeout=300001 is above the longest reply limit of 300000 ms; 300000 ms is used instead"},
        {"[TimeOut]\ntimeout=2147483647\n", 300000, "TimeOut/timeout=2147483647 is above"},
        {"[TimeOut]\ntimeout=-2147483648\n", 500, "TimeOut/timeout=-2147483648 is below"},
    };
    for (const auto &c : cases) {
        const InforOfConfig config(writeIni(c.ini));
        EXPECT_EQ(config.timeout(), c.expected) << c.ini;
        // An empty expected warning means none may be produced. Otherwise only the start of the
        // message is compared, so its wording after that prefix may vary.
        if (*c.warning == 0)
            EXPECT_TRUE(config.timeoutWarning().isEmpty()) << c.ini << config.timeoutWarning().toStdString();
        else
            EXPECT_TRUE(config.timeoutWarning().startsWith(QString::fromUtf8(c.warning)))
                << c.ini << config.timeoutWarning().toStdString();
    }
}

TEST_F(InforOfConfigTest, VersionLabelAddsSuffixOnlyWhenSet)
{
    const struct
    {
        const char *ini;
        const char *label;
    } cases[] = {
        {"[Version]\nversion_major=1\nversion_minor=0\nversion_release=0\nversion_suffix=\n",
         "Kestrel V1.0.0"},
        {"[Version]\nversion_major=1\nversion_minor=2\nversion_release=3\n", "Kestrel V1.2.3"},
        {"[Version]\nversion_major=1\nversion_minor=2\nversion_release=3\nversion_suffix=7\n",
         "Kestrel V1.2.3.7"},
        {"[Version]\nversion_major=2\nversion_minor=10\nversion_release=0\nversion_suffix=beta\n",
         "Kestrel V2.10.0.beta"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InforOfConfig(writeIni(c.ini)).versionLabel(), QLatin1String(c.label)) << c.ini;
}

// The path points into a directory that does not exist, so no file can be found there. Both
// configs must give the same defaults: empty texts, false flags, a timeout of 2000 and zero
// thresholds.
TEST_F(InforOfConfigTest, MissingFileReadsLikeAnEmptyOne)
{
    const InforOfConfig missing(m_dir.filePath(QStringLiteral("absent/Config.ini")));
    const InforOfConfig empty(writeIni(""));
    for (const InforOfConfig *config : {&missing, &empty}) {
        EXPECT_TRUE(config->versionMajor().isEmpty());
        EXPECT_TRUE(config->versionSuffix().isEmpty());
        EXPECT_FALSE(config->inputSdlHdmiSl());
        EXPECT_FALSE(config->outputDpHdmi4k());
        EXPECT_EQ(config->timeout(), 2000);
        EXPECT_FALSE(config->cpuCheck());
        EXPECT_EQ(config->memoryLevel(), 0);
    }
    // The static languageSetting reader also gives an empty text for a file that does not exist.
    EXPECT_TRUE(InforOfConfig::languageSetting(m_dir.filePath(QStringLiteral("absent.ini"))).isEmpty());
}

TEST_F(InforOfConfigTest, CopyAssignmentCopiesEveryValue)
{
    // The timeout of -3 makes the source hold a clamped 500 and a warning, so the assignment must
    // copy the derived values and not only the raw keys.
    const InforOfConfig source(
        writeIni("[Version]\nversion_major=4\nversion_minor=5\nversion_release=6\n"
                 "version_suffix=x\n[Component]\nINPUT_SDI_HDMI_4K=true\nOUTPUT_SDI_SL=true\n"
                 "[TimeOut]\ntimeout=-3\n[CPU]\ncheck=true\nnormal=31\nlevel=41\n"
                 "[GPU]\ncheck=true\nnormal=32\nlevel=42\n"
                 "[Memory]\ncheck=true\nnormal=33\nlevel=43\n"));
    QObject owner;
    // The target gets a QObject parent and reads a file that does not exist, so every value it
    // holds afterwards must come from the source.
    InforOfConfig target(m_dir.filePath(QStringLiteral("absent.ini")), &owner);
    target = source;

    // Assignment copies the settings but keeps the target's own parent, since the QObject base
    // itself is not copyable.
    EXPECT_EQ(target.parent(), &owner);
    EXPECT_EQ(target.versionLabel(), QStringLiteral("Kestrel V4.5.6.x"));
    EXPECT_FALSE(target.inputSdlHdmiSl());
    EXPECT_TRUE(target.inputSdiHdmi4k());
    EXPECT_FALSE(target.outputDviSl());
    EXPECT_FALSE(target.outputHdmiSl());
    EXPECT_TRUE(target.outputSdiSl());
    EXPECT_FALSE(target.outputDpHdmi4k());
    EXPECT_EQ(target.timeout(), 500);
    EXPECT_FALSE(target.timeoutWarning().isEmpty());
    EXPECT_TRUE(target.cpuCheck());
    EXPECT_EQ(target.cpuNormal(), 31);
    EXPECT_EQ(target.cpuLevel(), 41);
    EXPECT_TRUE(target.gpuCheck());
    EXPECT_EQ(target.gpuNormal(), 32);
    EXPECT_EQ(target.gpuLevel(), 42);
    EXPECT_TRUE(target.memoryCheck());
    EXPECT_EQ(target.memoryNormal(), 33);
    EXPECT_EQ(target.memoryLevel(), 43);
}

// Only the exact lower-case "en" selects the English file. "EN", an empty value and a language key
// outside the OptLan group all give an empty or other setting, which maps to the CN file.
TEST_F(InforOfConfigTest, LanguageSettingChoosesTheLanguageFile)
{
    const struct
    {
        const char *ini;
        const char *setting;
        const char *file;
    } cases[] = {
        {"[OptLan]\nlanguage=en\n", "en", "./LanguageEN_COMMON.xml"},
        {"[OptLan]\nlanguage=EN\n", "EN", "./LanguageCN_COMMON.xml"},
        {"[OptLan]\nlanguage=cn\n", "cn", "./LanguageCN_COMMON.xml"},
        {"[OptLan]\nlanguage=\n", "", "./LanguageCN_COMMON.xml"},
        {"[Other]\nlanguage=en\n", "", "./LanguageCN_COMMON.xml"},
    };
    for (const auto &c : cases) {
        const QString setting = InforOfConfig::languageSetting(writeIni(c.ini));
        EXPECT_EQ(setting, QLatin1String(c.setting)) << c.ini;
        // isEnglish must agree with that rule: it is true only for the exact text "en".
        EXPECT_EQ(InforOfConfig::isEnglish(setting), QLatin1String(c.setting) == QLatin1String("en"));
        EXPECT_EQ(LanguageTable::fileForLanguage(setting), QLatin1String(c.file)) << c.ini;
    }
}

TEST_F(InforOfConfigTest, DefaultConstructionReadsConfigBelowTheCurrentDirectory)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Config")));
    writeIni("[Version]\nversion_major=9\nversion_minor=8\nversion_release=7\n[OptLan]\nlanguage=en\n",
             QStringLiteral("Config/Config.ini"));
    // The current directory is restored before any expectation runs, so a failed check cannot
    // leave later tests in the temporary directory.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    // With no path given, both the constructor and languageSetting read Config/Config.ini below
    // the current directory.
    const InforOfConfig config;
    const QString language = InforOfConfig::languageSetting();
    QDir::setCurrent(previous);

    EXPECT_EQ(config.versionLabel(), QStringLiteral("Kestrel V9.8.7"));
    EXPECT_EQ(language, QStringLiteral("en"));
}

// The description defaults apply when the key is absent, with or without a Device group. A present
// but empty portDescriptions value gives an empty list instead, as the "empty entries" case shows.
// The port lists are trimmed and their empty entries dropped.
TEST_F(InforOfConfigTest, DeviceGroupIsReadWithItsDefaults)
{
    const QStringList defaults{QStringLiteral("USB Serial Port"), QStringLiteral("FT232R USB UART")};
    const struct
    {
        const char *name;
        // A null QByteArray is the signal for writing no file, which keeps it apart from an empty
        // string literal that would still write an empty file.
        QByteArray contents; // null: no file at all
        QStringList descriptions;
        QStringList ports;
        QString adapter;
        QString marker;
    } cases[] = {
        {"no file", QByteArray(), defaults, {}, QString(), QString()},
        {"no group",
         "[TimeOut]\ntimeout=2000\nports=/dev/pts/3\nadapter=sim:/tmp/a.sock\n",
         defaults,
         {},
         QString(),
         QString()},
        {"lists",
         "[Device]\nportDescriptions=USB Serial Port, FT232R USB UART\nports=\n",
         defaults,
         {},
         QString(),
         QString()},
        {"one each",
         "[Device]\nportDescriptions=CP2102 Bridge\nports=/dev/pts/3\n",
         {"CP2102 Bridge"},
         {"/dev/pts/3"},
         QString(),
         QString()},
        {"empty entries",
         "[Device]\nportDescriptions=\nports=/dev/pts/3, /dev/pts/12,\n",
         {},
         {"/dev/pts/3", "/dev/pts/12"},
         QString(),
         QString()},
        {"sim adapter",
         "[Device]\nadapter=sim:/tmp/a.sock\nadapterMarker=wxyz\n",
         defaults,
         {},
         "sim:/tmp/a.sock",
         "wxyz"},
        {"commas as written",
         "[Device]\nadapter=sim:/tmp/a,b.sock\nadapterMarker=a,bc\n",
         defaults,
         {},
         "sim:/tmp/a,b.sock",
         "a,bc"},
        {"quoted", "[Device]\nadapter=\"sim:/tmp/a,b.sock\"\n", defaults, {}, "sim:/tmp/a,b.sock", QString()},
        {"commented",
         "[Device]\n; the marker\nadapter=ftdi\nadapterMarker=wxyz\n",
         defaults,
         {},
         "ftdi",
         "wxyz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            c.contents.isNull() ? m_dir.filePath(QStringLiteral("absent.ini")) : writeIni(c.contents);
        // The static deviceOf and the instance's device() must agree on every field for the same
        // file.
        const InforOfConfig::Device afresh = InforOfConfig::deviceOf(path);
        const InforOfConfig config(path);
        for (const InforOfConfig::Device *device : {&afresh, &config.device()}) {
            EXPECT_EQ(device->portDescriptions, c.descriptions);
            EXPECT_EQ(device->ports, c.ports);
            EXPECT_EQ(device->adapter, c.adapter);
            EXPECT_EQ(device->adapterMarker, c.marker);
        }
    }
}

// traceFrames takes "true" and "on" as true and "0" as false, and "maybe" falls back to false.
// produce is true for 1, while 0 and 2 are false. Keys outside their own groups are ignored.
TEST_F(InforOfConfigTest, TraceFramesAndProducerModeAreReadStrictly)
{
    const struct
    {
        const char *ini;
        bool trace;
        bool producer;
    } cases[] = {
        {"", false, false},
        {"[Log]\ntraceFrames=true\n[ProducerCustomer]\nproduce=1\n", true, true},
        {"[Log]\ntraceFrames=on\n[ProducerCustomer]\nproduce=0\n", true, false},
        {"[Log]\ntraceFrames=0\n[ProducerCustomer]\nproduce=2\n", false, false},
        // Not a boolean: the default, with a warning.
        {"[Log]\ntraceFrames=maybe\n", false, false},
        {"[Other]\ntraceFrames=true\nproduce=1\n", false, false},
    };
    for (const auto &c : cases) {
        const QString path = writeIni(c.ini);
        const InforOfConfig config(path);
        EXPECT_EQ(config.traceFrames(), c.trace) << c.ini;
        EXPECT_EQ(config.producerMode(), c.producer) << c.ini;
        // The static producerModeOf must match the instance's value read from the same path.
        EXPECT_EQ(InforOfConfig::producerModeOf(path), c.producer) << c.ini;
    }
}

// This extends the earlier copy test to the Device, Log and ProducerCustomer groups, which that
// test's source file did not set.
TEST_F(InforOfConfigTest, CopyAssignmentCopiesTheDeviceAndLogGroups)
{
    const InforOfConfig source(writeIni("[Device]\nports=/dev/pts/4\nadapter=sim:/tmp/s.sock\n"
                                        "adapterMarker=abcd\n[Log]\ntraceFrames=true\n"
                                        "[ProducerCustomer]\nproduce=1\n"));
    InforOfConfig target(m_dir.filePath(QStringLiteral("absent.ini")));
    target = source;
    EXPECT_EQ(target.device().ports, QStringList{QStringLiteral("/dev/pts/4")});
    EXPECT_EQ(target.device().adapter, QStringLiteral("sim:/tmp/s.sock"));
    EXPECT_EQ(target.device().adapterMarker, QStringLiteral("abcd"));
    EXPECT_TRUE(target.traceFrames());
    EXPECT_TRUE(target.producerMode());
}

// The adapter layer names the two settings in its messages; they are the keys read here.
TEST(ConfigKeys, AdapterMessagesNameTheKeysTheConfigurationReads)
{
    // The adapter layer's own setting key constants must equal the keys the configuration reads,
    // so its messages name keys that really exist in the file.
    EXPECT_STREQ(InforOfConfig::Key::Adapter, "Device/adapter");
    EXPECT_STREQ(AdapterFactory::kSettingKey, "Device/adapter");
    EXPECT_STREQ(InforOfConfig::Key::AdapterMarker, "Device/adapterMarker");
    EXPECT_STREQ(AdapterMarker::kSettingKey, "Device/adapterMarker");
}

TEST(ShippedConfig, HoldsEveryKeyTheProgramReads)
{
    // This reads the Config.ini kept in the source tree, not a temporary copy.
    const QString path = (TestPaths::sourceDir() + QStringLiteral("/Config/Config.ini"));
    ASSERT_TRUE(QFile::exists(path));
    const QSettings settings(path, QSettings::IniFormat);
    ASSERT_EQ(settings.status(), QSettings::NoError);
    const QStringList keys = settings.allKeys();
    const char *expected[] = {
        "OptLan/language",
        "Version/version_major",
        "Version/version_minor",
        "Version/version_release",
        "Version/version_suffix",
        "Component/INPUT_SDL_HDMI_SL",
        "Component/INPUT_SDI_HDMI_4K",
        "Component/OUTPUT_DVI_SL",
        "Component/OUTPUT_HDMI_SL",
        "Component/OUTPUT_SDI_SL",
        "Component/OUTPUT_DP_HDMI_4K",
        "TimeOut/timeout",
        "CPU/check",
        "CPU/normal",
        "CPU/level",
        "GPU/check",
        "GPU/normal",
        "GPU/level",
        "Memory/check",
        "Memory/normal",
        "Memory/level",
        "ProducerCustomer/produce",
        "Device/portDescriptions",
        "Device/ports",
        "Device/adapter",
        "Device/adapterMarker",
        "Package/key",
    };
    // A key missing from the shipped file fails here by name, rather than leaving the program to
    // run on a default without notice.
    for (const char *key : expected)
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;

    const InforOfConfig config(path);
    EXPECT_EQ(config.versionLabel(), QStringLiteral("Kestrel V1.0.0"));
    // The shipped file switches every component on, its timeout gives the 2000 default, and each
    // normal threshold lies below its level, with the memory level at most 100.
    for (const char *flag : {"INPUT_SDL_HDMI_SL", "INPUT_SDI_HDMI_4K", "OUTPUT_DVI_SL", "OUTPUT_HDMI_SL",
                             "OUTPUT_SDI_SL", "OUTPUT_DP_HDMI_4K"})
        EXPECT_TRUE(config.componentEnabled(QLatin1String(flag))) << flag;
    EXPECT_EQ(config.timeout(), 2000);
    EXPECT_LT(config.cpuNormal(), config.cpuLevel());
    EXPECT_LT(config.gpuNormal(), config.gpuLevel());
    EXPECT_LT(config.memoryNormal(), config.memoryLevel());
    EXPECT_LE(config.memoryLevel(), 100);
    EXPECT_EQ(InforOfConfig::languageSetting(path), QStringLiteral("en"));
    // produce is read raw through QSettings as well, so the shipped value itself is 0 and not
    // merely something the strict reader turns into false.
    EXPECT_EQ(settings.value(QStringLiteral("ProducerCustomer/produce")).toInt(), 0);

    // The port lists are unquoted comma lists: QSettings hands them out as string lists.
    EXPECT_EQ(settings.value(QStringLiteral("Device/portDescriptions")).toStringList(),
              (QStringList{QStringLiteral("USB Serial Port"), QStringLiteral("FT232R USB UART")}));
    // An empty ports value can come back as a list holding one empty string, so empty entries are
    // removed before checking that no port is listed.
    QStringList ports = settings.value(QStringLiteral("Device/ports")).toStringList();
    ports.removeAll(QString());
    EXPECT_TRUE(ports.isEmpty());
    EXPECT_EQ(settings.value(QStringLiteral("Device/adapter")).toString(), QStringLiteral("ftdi"));
    EXPECT_EQ(config.device().adapter, QStringLiteral("ftdi"));
    // The shipped file names the ftdi adapter and its marker, and leaves frame tracing and
    // producer mode off.
    EXPECT_EQ(config.device().adapterMarker, QStringLiteral("kstr"));
    EXPECT_FALSE(config.traceFrames());
    EXPECT_FALSE(config.producerMode());
}

} // namespace
