// Every boolean the program reads from its configuration files is read strictly: the
// accepted spellings in any case, and any other value an error that names the key and the
// value and takes the safe side (false for switches, unsigned packages refused).
#include "datamodel/inforofconfig.h"
#include "datamodel/settingvalue.h"
#include "datamodel/usersettings.h"
#include "package/packagetrust.h"
#include "support/messagecapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Spelling
{
    const char *text;          // as written after "key="
    std::optional<bool> value; // nullopt: no boolean
    const char *shown;         // the value as an error quotes it
};

const Spelling kSpellings[] = {
    {"true", true, ""},
    {"TRUE", true, ""},
    {"Yes", true, ""},
    {"on", true, ""},
    {"1", true, ""},
    {" yes ", true, ""},
    {"false", false, ""},
    {"False", false, ""},
    {"no", false, ""},
    {"NO", false, ""},
    {"off", false, ""},
    {"Off", false, ""},
    {"0", false, ""},
    {"maybe", {}, "maybe"},
    {"n", {}, "n"},
    {"y", {}, "y"},
    {"disabled", {}, "disabled"},
    {"2", {}, "2"},
    {"-1", {}, "-1"},
    {"truee", {}, "truee"},
    {"\"\"", {}, ""},
    {"yes, no", {}, "yes, no"},
};

QString writeIni(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return path;
}

TEST(BooleanSettings, EachSpellingAndEachInvalidValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int file = 0;
    for (const Spelling &s : kSpellings) {
        SCOPED_TRACE(s.text);
        // A new file per case: QSettings may keep a same-sized file's old content.
        const QString path = writeIni(dir, QStringLiteral("Config%1.ini").arg(++file),
                                      QByteArray("[Package]\nallowUnsigned=") + s.text +
                                          "\n[Component]\nOUTPUT_DVI_SL=" + s.text +
                                          "\n[CPU]\ncheck=" + s.text + "\n[GPU]\ncheck=" + s.text + "\n");
        MessageCapture capture;
        const PackageTrust trust = PackageTrust::fromConfig(path, {});
        const InforOfConfig config(path);
        const UserSettings user(path);

        // No key is trusted: only the allowUnsigned line decides, and no boolean refuses.
        EXPECT_EQ(trust.allowUnsigned(), s.value.value_or(false));
        EXPECT_EQ(config.outputDviSl(), s.value.value_or(false));
        EXPECT_EQ(config.componentEnabled(QStringLiteral("OUTPUT_DVI_SL")), s.value.value_or(false));
        EXPECT_EQ(config.cpuCheck(), s.value.value_or(false));
        EXPECT_EQ(config.gpuCheck(), s.value.value_or(false));
        EXPECT_EQ(user.check(UserSettings::Measure::Cpu), s.value.value_or(false));
        // A key that is missing is no error.
        EXPECT_FALSE(config.outputSdiSl());

        const QString messages = capture.messages().join(QLatin1Char('\n'));
        if (s.value) {
            EXPECT_TRUE(trust.problems().isEmpty()) << trust.problems().join('\n').toStdString();
            EXPECT_FALSE(messages.contains(QLatin1String("not a boolean"))) << messages.toStdString();
            EXPECT_TRUE(trust.unsignedRefusal().isEmpty() == *s.value);
            continue;
        }
        const QString quoted = QStringLiteral("=\"%1\"").arg(QString::fromLatin1(s.shown));
        ASSERT_EQ(trust.problems().size(), 1);
        EXPECT_TRUE(trust.problems().first().contains(QStringLiteral("Package/allowUnsigned") + quoted))
            << trust.problems().first().toStdString();
        EXPECT_TRUE(trust.unsignedRefusal().contains(
            QStringLiteral("is \"%1\", which is not a boolean").arg(QString::fromLatin1(s.shown))))
            << trust.unsignedRefusal().toStdString();
        for (const char *key : {"Package/allowUnsigned", "Component/OUTPUT_DVI_SL", "CPU/check", "GPU/check"})
            EXPECT_TRUE(messages.contains(QLatin1String(key) + quoted)) << key << "\n"
                                                                        << messages.toStdString();
    }
}

// The alarm page's reading keeps its own repair line and falls back to the program's value.
TEST(BooleanSettings, AlarmCheckFallsBackOnANonBoolean)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeIni(dir, "user.ini", "[CPU]\ncheck=off\n[GPU]\ncheck=enabled\n");
    const UserSettings user(path);
    QStringList repairs;
    EXPECT_FALSE(user.alarm(UserSettings::Measure::Cpu, {true, 50, 80}, &repairs).check);
    EXPECT_TRUE(repairs.isEmpty());
    EXPECT_TRUE(user.alarm(UserSettings::Measure::Gpu, {true, 50, 80}, &repairs).check);
    ASSERT_EQ(repairs.size(), 1);
    EXPECT_TRUE(repairs.first().contains(QLatin1String("GPU/check"))) << repairs.first().toStdString();
    EXPECT_TRUE(repairs.first().contains(QLatin1String("\"enabled\""))) << repairs.first().toStdString();
}

} // namespace
