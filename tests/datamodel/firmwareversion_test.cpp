// Version texts: which compare, which are older, which match after a restart.
#include "datamodel/firmwareversion.h"
#include "systemcontrol/shared/commontype.h"

#include <gtest/gtest.h>

namespace {

// Each case holds the package's version text, the installed version text, and whether isOlder
// should call the package older.
struct OrderCase
{
    const char *package;
    const char *installed;
    bool older;
};

// Numbers compare as numbers, not as text; texts that do not parse are never older.
TEST(FirmwareVersion, OlderOnlyByNumber)
{
    // As numbers, "V1.2.9" is below "V1.2.10" because 9 < 10, even though "9" sorts after "1" as
    // text. "1.2" against "V1.2.1" is older but "V1.2" against "V1.2.0" is not, so a missing part
    // counts as 0. The V prefix may be absent or lower case, and spaces around a version are
    // accepted.
    const OrderCase cases[] = {
        {"V1.2.9", "V1.2.10", true}, {"V1.2.10", "V1.2.9", false},
        {"V1.2.3", "V1.2.3", false}, {"1.2", "V1.2.1", true},
        {"V1.2", "V1.2.0", false},   {"v2.0.0", "V10.0.0", true},
        {"V0.9", "V1", true},        {"V1.2.3", "Unknown", false},
        {"beta", "V9.9.9", false},   {"V1.2-rc1", "V2.0.0", false},
        {"", "V1.0.0", false},       {"V1..2", "V3", false},
        {"V", "V1", false},          {"V1.2.3", "", false},
        {" V1.0 ", "V1.1", true},
    };
    for (const OrderCase &c : cases)
        EXPECT_EQ(FirmwareVersion::isOlder(c.package, c.installed), c.older)
            << c.package << " vs " << c.installed;
}

struct MatchCase
{
    const char *reported;
    const char *expected;
    bool match;
};

TEST(FirmwareVersion, MatchByNumberOrSameText)
{
    // After parsing, the V prefix and trailing zero parts do not matter, so "V2.0" matches
    // "V2.0.0". A text that does not parse matches only an identical text: "PKG-A" matches itself,
    // while "V1.0.0-x" never matches "V1.0.0".
    const MatchCase cases[] = {
        {"V2.0.0", "V2.0.0", true},  {"V2.0", "V2.0.0", true},     {"2.0.0", "V2.0.0", true},
        {"V1.0.0", "V2.0.0", false}, {"V2.0.10", "V2.0.1", false}, {"PKG-A", "PKG-A", true},
        {"PKG-A", "PKG-B", false},   {"", "V1.0.0", false},        {"V1.0.0-x", "V1.0.0", false},
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(FirmwareVersion::matches(c.reported, c.expected), c.match)
            << c.reported << " vs " << c.expected;
}

TEST(FirmwareVersion, ParsedNumbers)
{
    QList<int> numbers;
    ASSERT_TRUE(FirmwareVersion::parse("V1.20.3", &numbers));
    EXPECT_EQ(numbers, (QList<int>{1, 20, 3}));
    // A sign inside a part and a trailing dot both make parse fail.
    EXPECT_FALSE(FirmwareVersion::parse("V1.+2", &numbers));
    EXPECT_FALSE(FirmwareVersion::parse("V1.2.", &numbers));
}

// The chassis answers selector 1 for the MCU and every IC, selector 2 for the FPGA.
TEST(FirmwareVersion, PartsShareTheirSelectors)
{
    EXPECT_EQ(FirmwareVersion::selectorOfPart(CommonType::FPGA), 2);
    for (int part : {CommonType::MCU, CommonType::IC1, CommonType::IC2, CommonType::IC3})
        EXPECT_EQ(FirmwareVersion::selectorOfPart(part), 1) << part;
    // A part outside this mapping, such as MCU1, gets selector 0.
    EXPECT_EQ(FirmwareVersion::selectorOfPart(CommonType::MCU1), 0);
}

} // namespace
