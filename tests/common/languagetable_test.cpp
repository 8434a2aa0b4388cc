/*
 * Tests for LanguageTable, which reads an XML file whose root's direct child elements become a map
 * from tag name to element text, and fills one text member per key from such a map. The
 * parameterised load cases each write their XML to a temporary directory and compare the whole
 * returned map. The table tests cover several rules: loadFile on a missing file blanks every text,
 * and keys() is a fixed list of 170 in fill order. fill() replaces texts rather than merging them,
 * and only the exact setting "en" selects English. The shipped-file tests hold both language files
 * to that key list and order, and require the two files to differ for every key.
 */
#include "common/languagetable.h"
#include "support/testpaths.h"

#include <QDomDocument>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns an empty path when the file cannot be opened, so the caller's
// ASSERT_FALSE(path.isEmpty()) stops the test before load() reads a file that was never written.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

// Builds a path into the source tree's languages folder; for example, "LanguageEN_COMMON.xml"
// becomes sourceDir() + "/languages/LanguageEN_COMMON.xml".
QString shippedFile(const char *name)
{
    return (TestPaths::sourceDir() + QStringLiteral("/languages/")) + QLatin1String(name);
}

using TextMap = QMap<QString, QString>;

// The name field becomes the gtest parameter name through the lambda at the end of the
// instantiation, so each case needs a distinct name made only of letters, digits and underscores.
struct LoadCase
{
    const char *name;
    QByteArray xml;
    TextMap expected;
};

class LanguageLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(LanguageLoad, ReadsOnlyTheRootsDirectChildren)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFile(dir, QStringLiteral("texts.xml"), GetParam().xml);
    ASSERT_FALSE(path.isEmpty());
    // Comparing whole maps catches both missing and extra keys; QMap is sorted by key, so the
    // order of the tags in the file does not matter here.
    EXPECT_EQ(LanguageTable::load(path), GetParam().expected);
}

// Only some cases carry this declaration, so load() must accept input with or without it.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// In nested_entry_not_read, zhGroup maps to "deep" because an element's text includes its
// descendants' text, while zhInner never becomes a key of its own. The unparsable, mismatched_tags
// and empty_file cases expect an empty map rather than the entries read before the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageLoad,
    ::testing::Values(
        LoadCase{"flat", kDeclaration + "<Language><zhOk>OK</zhOk><zhTip>Notice</zhTip></Language>",
                 TextMap{{"zhOk", "OK"}, {"zhTip", "Notice"}}},
        LoadCase{"any_root_name", "<Texts><zhOk>OK</zhOk></Texts>", TextMap{{"zhOk", "OK"}}},
        LoadCase{"nested_entry_not_read",
                 "<Language><zhGroup><zhInner>deep</zhInner></zhGroup><zhOk>OK</zhOk></Language>",
                 TextMap{{"zhGroup", "deep"}, {"zhOk", "OK"}}},
        LoadCase{"element_text_includes_descendants", "<L><zhTip>a<b>b</b>c</zhTip></L>",
                 TextMap{{"zhTip", "abc"}}},
        LoadCase{"first_duplicate_wins", "<L><zhOk>first</zhOk><zhOk>second</zhOk></L>",
                 TextMap{{"zhOk", "first"}}},
        LoadCase{"keys_are_case_sensitive",
                 "<L><zhoutPutSet>Output</zhoutPutSet><zhOutPutSet>Settings</zhOutPutSet></L>",
                 TextMap{{"zhoutPutSet", "Output"}, {"zhOutPutSet", "Settings"}}},
        LoadCase{"comments_and_text_skipped", "<L>loose text<!-- zhTip --><zhOk>OK</zhOk><?pi x?></L>",
                 TextMap{{"zhOk", "OK"}}},
        LoadCase{"spacing_kept", "<L><zhTo> to</zhTo><zhGreate>Above </zhGreate></L>",
                 TextMap{{"zhTo", " to"}, {"zhGreate", "Above "}}},
        LoadCase{"empty_entry", "<L><zhOk/></L>", TextMap{{"zhOk", ""}}},
        LoadCase{"utf8_text", kDeclaration + "<L><zhTemp>\xE2\x84\x83</zhTemp></L>",
                 TextMap{{"zhTemp", QString::fromUtf8("\xE2\x84\x83")}}},
        LoadCase{"root_without_children", "<Language/>", TextMap{}},
        LoadCase{"unparsable", "<Language><zhOk>OK</zhOk>", TextMap{}},
        LoadCase{"mismatched_tags", "<Language><zhOk>OK</zhTip></Language>", TextMap{}},
        LoadCase{"empty_file", "", TextMap{}}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

// load() gives an empty map for a missing file. Setting zhOk to "stale" first shows that
// loadFile() returns false and still blanks every text instead of keeping the old values.
TEST(LanguageTable, MissingFileGivesEmptyMapAndBlankTexts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("absent.xml"));
    EXPECT_TRUE(LanguageTable::load(path).isEmpty());

    LanguageTable table;
    table.zhOk = QStringLiteral("stale");
    EXPECT_FALSE(table.loadFile(path));
    for (const QString &key : LanguageTable::keys())
        EXPECT_TRUE(table.text(key).isEmpty()) << key.toStdString();
}

// The key list must hold 170 entries, all distinct because the set built from it is the same size,
// and each starting with "zh". The anchors pin positions along the fill order, so inserting or
// moving a key fails here as well as in the shipped-file order check.
TEST(LanguageTable, KeysMatchTheTextList)
{
    const QStringList &keys = LanguageTable::keys();
    ASSERT_EQ(keys.size(), 170);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 170);
    for (const QString &key : keys)
        EXPECT_TRUE(key.startsWith(QLatin1String("zh"))) << key.toStdString();

    // Anchors along the fill order.
    EXPECT_EQ(keys.first(), QStringLiteral("zhOutPutSet"));
    EXPECT_EQ(keys.at(4), QStringLiteral("zhHelpManualPath"));
    EXPECT_EQ(keys.at(11), QStringLiteral("zhComponent"));
    EXPECT_EQ(keys.at(108), QStringLiteral("zhSoftwareRunningTip"));
    // This key differs from zhOutPutSet at index 0 only in the case of one letter, so both entries
    // depend on keys being case-sensitive.
    EXPECT_EQ(keys.at(112), QStringLiteral("zhoutPutSet"));
    EXPECT_EQ(keys.at(121), QStringLiteral("zhTemp"));
    // The adapter, restart and busy-port texts came after the original table, then the
    // package signer texts, then the note on packages passed over, then the status row's
    // alarm and help texts and the folder dialog's labels.
    EXPECT_EQ(keys.at(124), QStringLiteral("zhSerialportBusyTip"));
    EXPECT_EQ(keys.at(127), QStringLiteral("zhPackageRefusedTip"));
    EXPECT_EQ(keys.at(128), QStringLiteral("zhPackageIgnoredTip"));
    EXPECT_EQ(keys.at(129), QStringLiteral("zhAlarmSettingsSaved"));
    EXPECT_EQ(keys.at(137), QStringLiteral("zhFolderDialogChoose"));
    // Then the output page's texts for unknown values, time-outs and refused writes.
    EXPECT_EQ(keys.at(138), QStringLiteral("zhNoChassisAnsweredTip"));
    EXPECT_EQ(keys.at(147), QStringLiteral("zhSplitModeRefusedTip"));
    // Then the self-check's texts for values not reported.
    EXPECT_EQ(keys.at(148), QStringLiteral("zhSelfCheckNotReported"));
    EXPECT_EQ(keys.at(152), QStringLiteral("zhSelfCheckNoCardTip"));
    // Then the firmware page's failure, handshake and upgrade-running texts.
    EXPECT_EQ(keys.at(153), QStringLiteral("zhUpgradePartFailedTip"));
    EXPECT_EQ(keys.at(158), QStringLiteral("zhUpgradeRunningTip"));
    // Then the package's version per part: its column, the older mark and question, and
    // the restart with another version.
    EXPECT_EQ(keys.at(159), QStringLiteral("zhPackageColumn"));
    EXPECT_EQ(keys.at(163), QStringLiteral("zhUpgradeWrongVersionTip"));
    // Then the texts of a board waiting in its bootloader for its firmware.
    EXPECT_EQ(keys.at(164), QStringLiteral("zhInBootloaderNeedsFirmware"));
    EXPECT_EQ(keys.at(166), QStringLiteral("zhLastPackageOfferedTip"));
    // Then the firmware page's texts for the read-back of a written part.
    EXPECT_EQ(keys.at(167), QStringLiteral("zhUpgradeNotVerifiedTip"));
    EXPECT_EQ(keys.last(), QStringLiteral("zhUpgradePartNotVerified"));
}

// Every key gets the text "text of " plus the key. The extra key zhNotAKey is ignored, and text()
// returns empty for names outside the list, including the case variant zhoK. The second fill()
// passes only zhOk and leaves zhTip and zhComponent empty, which shows that fill() clears absent
// keys instead of keeping earlier values.
TEST(LanguageTable, FillSetsEveryTextByKeyAndClearsAbsentOnes)
{
    TextMap texts;
    for (const QString &key : LanguageTable::keys())
        texts.insert(key, QStringLiteral("text of ") + key);
    texts.insert(QStringLiteral("zhNotAKey"), QStringLiteral("ignored"));

    LanguageTable table;
    table.fill(texts);
    for (const QString &key : LanguageTable::keys())
        EXPECT_EQ(table.text(key), QStringLiteral("text of ") + key) << key.toStdString();
    // The members are the same texts that text() looks up.
    EXPECT_EQ(table.zhOutPutSet, QStringLiteral("text of zhOutPutSet"));
    EXPECT_EQ(table.zhoutPutSet, QStringLiteral("text of zhoutPutSet"));
    EXPECT_EQ(table.zhSoftwareRunningTip, QStringLiteral("text of zhSoftwareRunningTip"));
    EXPECT_EQ(table.zhTemp, QStringLiteral("text of zhTemp"));
    EXPECT_TRUE(table.text(QStringLiteral("zhNotAKey")).isEmpty());
    EXPECT_TRUE(table.text(QStringLiteral("zhoK")).isEmpty());

    table.fill(TextMap{{"zhOk", "OK"}});
    EXPECT_EQ(table.zhOk, QStringLiteral("OK"));
    EXPECT_TRUE(table.zhTip.isEmpty());
    EXPECT_TRUE(table.zhComponent.isEmpty());
}

// Only the exact lowercase "en" selects the English file. Other casings, a trailing space, an
// empty setting and "zh" all fall back to the Chinese file, and both results are paths relative to
// the working directory.
TEST(LanguageTable, FileForLanguageSelectsEnglishOnlyForExactEn)
{
    const struct
    {
        const char *setting;
        const char *file;
    } cases[] = {
        {"en", "./LanguageEN_COMMON.xml"}, {"EN", "./LanguageCN_COMMON.xml"},
        {"En", "./LanguageCN_COMMON.xml"}, {"en ", "./LanguageCN_COMMON.xml"},
        {"", "./LanguageCN_COMMON.xml"},   {"zh", "./LanguageCN_COMMON.xml"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LanguageTable::fileForLanguage(QLatin1String(c.setting)), QLatin1String(c.file))
            << c.setting;
}

// Takes a copy of the global table and assigns it back at the end, so loading the shipped English
// file here does not change the texts that other tests see.
TEST(LanguageTable, GlobalTableIsOneInstance)
{
    LanguageTable &table = languageTable();
    const LanguageTable saved = table;
    ASSERT_TRUE(table.loadFile(shippedFile("LanguageEN_COMMON.xml")));
    EXPECT_EQ(&languageTable(), &table);
    EXPECT_FALSE(languageTable().zhSoftwareRunningTip.isEmpty());
    table = saved;
}

// The language files shipped with the program.
class ShippedLanguageFile : public ::testing::TestWithParam<const char *>
{
};

// Each shipped file needs a text for every key that is not blank after trimming, and no key
// outside the list. The file is then parsed a second time with QDomDocument to compare the direct
// children's tag order with keys(). This also catches a duplicate tag, which load()'s first-wins
// rule would otherwise hide.
TEST_P(ShippedLanguageFile, HoldsATextForEveryKeyInFillOrder)
{
    const QString path = shippedFile(GetParam());
    const TextMap texts = LanguageTable::load(path);
    const QStringList &keys = LanguageTable::keys();
    for (const QString &key : keys)
        EXPECT_FALSE(texts.value(key).trimmed().isEmpty()) << "no text for " << key.toStdString();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        EXPECT_TRUE(keys.contains(it.key())) << "unknown key " << it.key().toStdString();

    // Same order as the table, and every key once, so the files stay easy to compare.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    QStringList order;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        order.append(e.tagName());
    EXPECT_EQ(order, keys);
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguageFile,
                         ::testing::Values("LanguageEN_COMMON.xml", "LanguageCN_COMMON.xml"));

// Every key must have different texts in the two files, so a text copied over untranslated is
// reported. The help manual path in each file must name the manual file for that file's own
// language.
TEST(ShippedLanguageFiles, ChineseIsATranslationAndManualPathsPointToTheirLanguage)
{
    const TextMap english = LanguageTable::load(shippedFile("LanguageEN_COMMON.xml"));
    const TextMap chinese = LanguageTable::load(shippedFile("LanguageCN_COMMON.xml"));
    ASSERT_FALSE(english.isEmpty());
    ASSERT_FALSE(chinese.isEmpty());
    for (const QString &key : LanguageTable::keys())
        EXPECT_NE(english.value(key), chinese.value(key)) << "untranslated " << key.toStdString();

    EXPECT_EQ(english.value(QStringLiteral("zhHelpManualPath")),
              QStringLiteral("./Manual/Kestrel_Manual_EN.html"));
    EXPECT_EQ(chinese.value(QStringLiteral("zhHelpManualPath")),
              QStringLiteral("./Manual/Kestrel_Manual_CN.html"));
}

} // namespace
