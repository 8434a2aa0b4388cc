// The preset timing tables: layout, row consistency, names, the fixed-rate rows.
#include "datamodel/timingtables.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// The table rows are packed: their fields are read by value (a unary plus) in the checks,
// because the checks would otherwise bind references to misaligned fields.

struct NamedTable
{
    const char *label;
    const TimingTable &table;
    int rows;
};

const NamedTable tables[] = {
    {"general", TimingTables::timingTableGeneral(), 125},
    {"sdi", TimingTables::timingTableSdi(), 35},
};

const TimingSlot *slotOfMode(const TimingTable &table, quint32 index)
{
    for (const TimingSlot &s : table) {
        if (!s.isEmpty() && s.modeIndex == index)
            return &s;
    }
    return nullptr;
}

TEST(TimingTablesTest, SlotLayoutIsPackedInFieldOrder)
{
    // The card's tables are blocks of these records; a gap would shift every field.
    EXPECT_EQ(offsetof(TimingSlot, name), 4u);
    EXPECT_EQ(offsetof(TimingSlot, refreshRate), 28u);
    EXPECT_EQ(offsetof(TimingSlot, hActive), 32u);
    EXPECT_EQ(offsetof(TimingSlot, hTotal), 40u);
    EXPECT_EQ(offsetof(TimingSlot, hPolarity), 42u);
    EXPECT_EQ(offsetof(TimingSlot, vActive), 43u);
    EXPECT_EQ(offsetof(TimingSlot, vTotal), 51u);
    EXPECT_EQ(offsetof(TimingSlot, vFrontPorch2), 53u);
    EXPECT_EQ(offsetof(TimingSlot, vTotal2), 59u);
    EXPECT_EQ(offsetof(TimingSlot, vPolarity), 61u);
    EXPECT_EQ(offsetof(TimingSlot, reserved), 62u);
    EXPECT_EQ(sizeof(TimingTable), 136u * 64u);
    EXPECT_EQ(offsetof(FixedRateRow, hFrequency), 4u);
    EXPECT_EQ(offsetof(FixedRateRow, vSyncBackPorch), 22u);
}

TEST(TimingTablesTest, RowsFillTheTablesInIndexOrderAndEmptySlotsAreZero)
{
    static const char zeros[sizeof(TimingSlot)] = {};
    for (const NamedTable &t : tables) {
        SCOPED_TRACE(t.label);
        EXPECT_EQ(TimingTables::rowCount(t.table), t.rows);
        for (int i = 0; i < kTimingSlotCount; ++i) {
            const TimingSlot &slot = t.table[i];
            if (i < t.rows) {
                EXPECT_FALSE(slot.isEmpty()) << i;
                if (i > 0) {
                    EXPECT_GT(+slot.modeIndex, t.table[i - 1].modeIndex) << i;
                }
                EXPECT_EQ(+slot.reserved, 0) << i;
            } else {
                EXPECT_EQ(std::memcmp(&slot, zeros, sizeof zeros), 0) << "slot " << i << " not empty";
            }
        }
    }
}

// For every row: porches, sync and active add up to the total in both directions (and in
// the second field of an interlaced mode), and the name states the row's size and rate.
TEST(TimingTablesTest, EveryRowAddsUpAndMatchesItsName)
{
    const QRegularExpression pattern(QStringLiteral(R"(^(\d+)x(\d+)@(\d+)Hz( \(RB\)| \(I\))?$)"));
    for (const NamedTable &t : tables) {
        for (int i = 0; i < t.rows; ++i) {
            const TimingSlot &s = t.table[i];
            const QString name = s.modeName();
            SCOPED_TRACE(
                QStringLiteral("%1 row %2 \"%3\"").arg(t.label).arg(s.modeIndex).arg(name).toStdString());

            EXPECT_EQ(+s.hFrontPorch + +s.hSync + +s.hBackPorch + +s.hActive, +s.hTotal);
            EXPECT_EQ(+s.vFrontPorch + +s.vSync + +s.vBackPorch + +s.vActive, +s.vTotal);
            EXPECT_LE(+s.hPolarity, 1);
            EXPECT_LE(+s.vPolarity, 1);
            EXPECT_GT(+s.hSync, 0);
            EXPECT_GT(+s.vSync, 0);
            EXPECT_EQ(s.name[sizeof(s.name) - 1], '\0');

            const QRegularExpressionMatch m = pattern.match(name);
            ASSERT_TRUE(m.hasMatch());
            const int width = m.captured(1).toInt();
            const int height = m.captured(2).toInt();
            const int rate = m.captured(3).toInt();
            const bool interlaced = m.captured(4) == QLatin1String(" (I)");
            EXPECT_EQ(+s.hActive, width);
            EXPECT_EQ(int(+s.refreshRate), rate);
            if (interlaced) {
                // A field holds half the lines, except in the 96 to 120 Hz rows, which
                // count the lines of both fields.
                EXPECT_EQ(+s.vActive, rate > 60 ? height : height / 2);
                EXPECT_EQ(+s.vFrontPorch2 + +s.vSync2 + +s.vBackPorch2 + +s.vActive, +s.vTotal2);
                EXPECT_GT(+s.vTotal2, +s.vTotal);
            } else {
                EXPECT_EQ(+s.vActive, height);
                EXPECT_EQ(+s.vFrontPorch2 | +s.vSync2 | +s.vBackPorch2 | +s.vTotal2, 0);
            }
        }
    }
}

TEST(TimingTablesTest, ModesCarryTheirIndexInBothTables)
{
    QSet<quint32> general;
    for (int i = 0; i < TimingTables::rowCount(TimingTables::timingTableGeneral()); ++i)
        general.insert(TimingTables::timingTableGeneral()[i].modeIndex);

    // The SDI table repeats the general rows byte for byte; only the 1280x720 modes
    // 37 to 41 are its own.
    const TimingTable &sdi = TimingTables::timingTableSdi();
    QSet<quint32> sdiOnly;
    for (int i = 0; i < TimingTables::rowCount(sdi); ++i) {
        const TimingSlot &s = sdi[i];
        if (!general.contains(s.modeIndex)) {
            sdiOnly.insert(s.modeIndex);
            continue;
        }
        const TimingSlot *same = slotOfMode(TimingTables::timingTableGeneral(), s.modeIndex);
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(std::memcmp(same, &s, sizeof s), 0) << "mode " << +s.modeIndex;
    }
    EXPECT_EQ(sdiOnly, (QSet<quint32>{37, 38, 39, 40, 41}));

    // Indices that no mode uses.
    for (quint32 unused : {75u, 88u, 91u, 103u, 118u, 121u})
        EXPECT_FALSE(general.contains(unused)) << unused;
}

// The rows whose values the firmware relies on, spelled out.
TEST(TimingTablesTest, ReferenceRows)
{
    struct Row
    {
        quint32 index;
        const char *name;
        quint32 rate;
        quint16 h[5]; // active, front porch, sync, back porch, total
        quint8 hPol;
        quint16 v[5];
        quint16 v2[4];
        quint8 vPol;
        bool sdi;
    };
    const Row rows[] = {
        {0,
         "720x480@60Hz (I)",
         60,
         {720, 19, 62, 57, 858},
         0,
         {240, 4, 3, 15, 262},
         {5, 3, 15, 263},
         0,
         true},
        {1,
         "720x576@50Hz (I)",
         50,
         {720, 12, 63, 69, 864},
         0,
         {288, 2, 3, 19, 312},
         {3, 3, 19, 313},
         0,
         true},
        {4,
         "1920x1080@48Hz (I)",
         48,
         {1920, 371, 88, 371, 2750},
         1,
         {540, 2, 5, 15, 562},
         {3, 5, 15, 563},
         1,
         false},
        {6,
         "1920x1080@60Hz (I)",
         60,
         {1920, 88, 44, 148, 2200},
         1,
         {540, 2, 5, 15, 562},
         {3, 5, 15, 563},
         1,
         true},
        {7,
         "1920x1080@96Hz (I)",
         96,
         {1920, 371, 88, 371, 2750},
         1,
         {1080, 4, 10, 30, 1124},
         {6, 10, 30, 1126},
         1,
         false},
        {9,
         "1920x1080@120Hz (I)",
         120,
         {1920, 88, 44, 148, 2200},
         1,
         {1080, 4, 10, 30, 1124},
         {6, 10, 30, 1126},
         1,
         false},
        {17, "640x480@60Hz", 60, {640, 16, 96, 48, 800}, 0, {480, 10, 2, 33, 525}, {}, 0, false},
        {25, "800x600@60Hz", 60, {800, 40, 128, 88, 1056}, 1, {600, 1, 4, 23, 628}, {}, 1, false},
        {41, "1280x720@60Hz", 60, {1280, 110, 40, 220, 1650}, 1, {720, 5, 5, 20, 750}, {}, 1, true},
        {97, "1920x1080@60Hz", 60, {1920, 88, 44, 148, 2200}, 1, {1080, 4, 5, 36, 1125}, {}, 1, true},
        {100, "1920x1200@60Hz (RB)", 60, {1920, 48, 32, 80, 2080}, 1, {1200, 3, 6, 26, 1235}, {}, 0, false},
        // DMT 0x4B, 380.5 MHz: the vertical 3/4/78 of a 4:3 reduced-blanking mode, total 1525.
        {106, "1920x1440@120Hz (RB)", 120, {1920, 48, 32, 80, 2080}, 1, {1440, 3, 4, 78, 1525}, {}, 0, false},
        {127, "3840x2160@60Hz", 60, {3840, 176, 88, 296, 4400}, 1, {2160, 8, 10, 72, 2250}, {}, 1, true},
        {128, "3840x2160@60Hz (RB)", 60, {3840, 48, 32, 80, 4000}, 1, {2160, 3, 5, 54, 2222}, {}, 0, false},
        {134, "4096x2160@60Hz", 60, {4096, 88, 88, 128, 4400}, 1, {2160, 8, 10, 72, 2250}, {}, 1, true},
        {135, "4096x2160@60Hz (RB)", 60, {4096, 8, 32, 40, 4176}, 1, {2160, 48, 8, 6, 2222}, {}, 0, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const TimingTable &table =
            r.index == 41 ? TimingTables::timingTableSdi() : TimingTables::timingTableGeneral();
        const TimingSlot *s = slotOfMode(table, r.index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->modeName().toStdString(), r.name);
        EXPECT_EQ((std::array<int, 5>{s->hActive, s->hFrontPorch, s->hSync, s->hBackPorch, s->hTotal}),
                  (std::array<int, 5>{r.h[0], r.h[1], r.h[2], r.h[3], r.h[4]}));
        EXPECT_EQ((std::array<int, 5>{s->vActive, s->vFrontPorch, s->vSync, s->vBackPorch, s->vTotal}),
                  (std::array<int, 5>{r.v[0], r.v[1], r.v[2], r.v[3], r.v[4]}));
        EXPECT_EQ((std::array<int, 4>{s->vFrontPorch2, s->vSync2, s->vBackPorch2, s->vTotal2}),
                  (std::array<int, 4>{r.v2[0], r.v2[1], r.v2[2], r.v2[3]}));
        EXPECT_EQ(s->hPolarity, r.hPol);
        EXPECT_EQ(s->vPolarity, r.vPol);
        EXPECT_EQ(slotOfMode(TimingTables::timingTableSdi(), r.index) != nullptr, r.sdi);
    }
}

TEST(TimingTablesTest, FindModeTakesTheFirstSlotAndNeverAnEmptyOne)
{
    const TimingTable &general = TimingTables::timingTableGeneral();
    // 1920x1080 at 120 Hz: the frame-line interlaced row comes before the progressive one.
    const TimingSlot *s = TimingTables::findMode(general, 1920, 1080, 120);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->modeIndex, 9u);
    // The general table has no 1280-wide 720-line row.
    EXPECT_EQ(TimingTables::findMode(general, 1280, 720, 60), nullptr);
    EXPECT_EQ(TimingTables::findMode(general, 0, 0, 0), nullptr);
    EXPECT_EQ(TimingTables::findMode(TimingTables::timingTableSdi(), 0, 0, 0), nullptr);
}

TEST(TimingTablesTest, FixedRateRowsAreConsistent)
{
    for (const FixedRateRow &row : TimingTables::fixedRateTable()) {
        SCOPED_TRACE(row.key);
        const FixedRateKey *key = nullptr;
        for (const FixedRateKey &k : TimingTables::fixedRateKeys()) {
            if (k.key == row.key)
                key = &k;
        }
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(+row.hTotal - +row.hBlanking, key->width);
        EXPECT_EQ(+row.vTotal - +row.vBlanking, key->height);
        EXPECT_LT(+row.hSyncBackPorch, +row.hBlanking);
        EXPECT_LT(+row.vSyncBackPorch, +row.vBlanking);
        EXPECT_GT(+row.hSyncBackPorch, +row.hSync);
        EXPECT_GT(+row.vSyncBackPorch, +row.vSync);
        // Line rate = vertical total x frame rate.
        EXPECT_EQ(int(+row.hFrequency), int(+row.vTotal) * +row.frameRate / 1000);
    }
}

TEST(TimingTablesTest, FixedRateLookup)
{
    struct Case
    {
        int width;
        int height;
        int rate10;
        int key; // 0: no row
    };
    const Case cases[] = {
        {1920, 1080, 600, 17}, {1920, 1080, 599, 17}, {1920, 1080, 604, 17}, {1920, 1080, 596, 17},
        {1920, 1080, 595, 0},  {1920, 1080, 605, 0},  {1920, 1080, 500, 0},  {1920, 1200, 600, 18},
        {2048, 1152, 600, 19}, {1600, 1200, 600, 0}, // keyed without a row
        {3840, 2160, 600, 21}, {1280, 720, 600, 0},   {1080, 1920, 600, 0},
    };
    for (const Case &c : cases) {
        const FixedRateRow *row = TimingTables::findFixedRate(c.width, c.height, c.rate10);
        EXPECT_EQ(row ? int(row->key) : 0, c.key) << c.width << "x" << c.height << " @" << c.rate10;
    }
}

} // namespace
