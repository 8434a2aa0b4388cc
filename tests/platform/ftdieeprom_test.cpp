// The adapter EEPROM checks: which word images count as prepared, the log rows of the word
// dump, and which marker a setting gives.
#include "platform/ftdieeprom.h"
#include "support/messagecapture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

const QByteArray kMarker("kstr");

// A full word image, zero except for words 34..37.
QVector<quint16> imageWithSerialWords(const std::array<quint16, 4> &serialWords)
{
    QVector<quint16> words(FtdiEeprom::kWordCount, 0);
    for (int i = 0; i < 4; ++i) {
        words[FtdiEeprom::kMarkerFirstWord + i] = serialWords[size_t(i)];
    }
    return words;
}

TEST(FtdiEepromTest, PreparedWhenAnyMarkerWordMatchesAsAWhole)
{
    const struct
    {
        const char *name;
        std::array<quint16, 4> words; // words 34..37
        bool prepared;
    } cases[] = {
        {"all four", {'k', 's', 't', 'r'}, true},
        {"word 34 alone", {'k', 'A', '5', '0'}, true},
        {"word 37 alone", {0xffff, 0xffff, 0xffff, 'r'}, true},
        {"none", {'A', '5', '0', '2'}, false},
        {"other case", {'K', 'S', 'T', 'R'}, false},
        {"shifted by one word", {'s', 't', 'r', 'k'}, false},
        {"high byte set", {0x0100 | 'k', 0x0300 | 's', 0xff00 | 't', 0x8000 | 'r'}, false},
        {"erased", {0xffff, 0xffff, 0xffff, 0xffff}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FtdiEeprom::isPrepared(imageWithSerialWords(c.words), kMarker), c.prepared);
    }
}

TEST(FtdiEepromTest, OnlyWords34To37Count)
{
    QVector<quint16> words(FtdiEeprom::kWordCount, 0);
    for (int i = 0; i < 4; ++i) {
        words[30 + i] = quint16(kMarker.at(i)); // just before
        words[38 + i] = quint16(kMarker.at(i)); // just after
    }
    EXPECT_FALSE(FtdiEeprom::isPrepared(words, kMarker));

    // An image that ends before word 37, or a marker that is not four characters, never
    // counts as prepared (and reads nothing out of range).
    const QVector<quint16> full = imageWithSerialWords({'k', 's', 't', 'r'});
    EXPECT_FALSE(FtdiEeprom::isPrepared(full.mid(0, 37), kMarker));
    EXPECT_TRUE(FtdiEeprom::isPrepared(full.mid(0, 38), kMarker));
    EXPECT_FALSE(FtdiEeprom::isPrepared(full, QByteArray("kst")));
    EXPECT_FALSE(FtdiEeprom::isPrepared(full, QByteArray()));
}

TEST(FtdiEepromTest, RowsOfEightWithTheirFirstWordNumber)
{
    QVector<quint16> words(FtdiEeprom::kWordCount);
    for (int i = 0; i < words.size(); ++i) {
        words[i] = quint16(i * 0x0101);
    }
    words[127] = 0xabcd;
    const QStringList rows = FtdiEeprom::rowTexts(words);
    ASSERT_EQ(rows.size(), 16);
    EXPECT_EQ(rows.at(0), QStringLiteral("0000:0000 0101 0202 0303 0404 0505 0606 0707 "));
    EXPECT_EQ(rows.at(1), QStringLiteral("0008:0808 0909 0a0a 0b0b 0c0c 0d0d 0e0e 0f0f "));
    EXPECT_EQ(rows.at(15), QStringLiteral("0078:7878 7979 7a7a 7b7b 7c7c 7d7d 7e7e abcd "));

    EXPECT_EQ(FtdiEeprom::rowTexts(words.mid(0, 10)),
              QStringList({QStringLiteral("0000:0000 0101 0202 0303 0404 0505 0606 0707 "),
                           QStringLiteral("0008:0808 0909 ")}));
    EXPECT_TRUE(FtdiEeprom::rowTexts({}).isEmpty());
}

TEST(FtdiEepromTest, MarkerIsFourPrintableAsciiCharacters)
{
    const struct
    {
        QString marker;
        QString reason; // empty: valid
    } cases[] = {
        {QStringLiteral("kstr"), QString()},
        {QStringLiteral("KS1~"), QString()},
        {QStringLiteral("a b!"), QString()},
        {QStringLiteral("kst"), QStringLiteral("has 3 characters, not 4")},
        {QStringLiteral("kstrl"), QStringLiteral("has 5 characters, not 4")},
        {QString(), QStringLiteral("has 0 characters, not 4")},
        {QStringLiteral("ks\tr"), QStringLiteral("character 3 (U+0009) is not printable ASCII")},
        {QStringLiteral("kst\x7f"), QStringLiteral("character 4 (U+007f) is not printable ASCII")},
        {QStringLiteral("kst") + QChar(0x00e9),
         QStringLiteral("character 4 (U+00e9) is not printable ASCII")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.marker));
        QString reason = QStringLiteral("untouched");
        EXPECT_EQ(FtdiEeprom::isValidMarker(c.marker, &reason), c.reason.isEmpty());
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(FtdiEeprom::isValidMarker(c.marker, nullptr), c.reason.isEmpty());
    }
}

TEST(FtdiEepromTest, BadMarkerSettingFallsBackToTheDefaultAndSaysWhy)
{
    const struct
    {
        QString setting;
        QByteArray marker;
        QString warning; // empty: none expected
    } cases[] = {
        {QStringLiteral("wxyz"), "wxyz", QString()},
        {QString(), FtdiEeprom::kDefaultMarker, QString()},
        {QStringLiteral("abc"), FtdiEeprom::kDefaultMarker,
         QStringLiteral("Device/adapterMarker \"abc\" has 3 characters, not 4; using \"kstr\"")},
        {QStringLiteral("ab") + QChar(0x4e2d) + QStringLiteral("d"), FtdiEeprom::kDefaultMarker,
         QStringLiteral("Device/adapterMarker \"ab") + QChar(0x4e2d) +
             QStringLiteral("d\" character 3 (U+4e2d) is not printable ASCII; using \"kstr\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.setting));
        MessageCapture capture;
        EXPECT_EQ(FtdiEeprom::markerFromSetting(c.setting), c.marker);
        EXPECT_EQ(capture.messages(), c.warning.isEmpty() ? QStringList() : QStringList(c.warning));
    }
}

} // namespace
