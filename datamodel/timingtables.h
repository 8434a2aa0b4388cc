#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// One preset mode, laid out as a fixed-size record without gaps so that a table is a
// plain block of 136 such slots. Empty slots are all zero and sit at the end.
#pragma pack(push, 1)
struct TimingSlot
{
    quint32 modeIndex;   // identifies the mode; the same mode has the same index in every table
    char name[24];       // NUL-padded, e.g. "1920x1080@60Hz"; "(RB)" reduced blanking, "(I)" interlaced
    quint32 refreshRate; // whole hertz
    quint16 hActive;
    quint16 hFrontPorch;
    quint16 hSync;
    quint16 hBackPorch;
    quint16 hTotal;
    quint8 hPolarity; // 1 positive, 0 negative
    quint16 vActive;  // per field for interlaced modes of 240, 288 or 540 lines
    quint16 vFrontPorch;
    quint16 vSync;
    quint16 vBackPorch;
    quint16 vTotal;
    quint16 vFrontPorch2; // second field; all four 0 for progressive modes
    quint16 vSync2;
    quint16 vBackPorch2;
    quint16 vTotal2;
    quint8 vPolarity;
    quint16 reserved;

    constexpr bool isEmpty() const { return hTotal == 0; }
    QString modeName() const;
};

// A row of the fixed-rate table: totals and blanking of one resolution at one rate.
struct FixedRateRow
{
    quint32 key;        // resolution number, see FixedRateKey
    quint16 hFrequency; // 0.1 kHz
    quint16 frameRate;  // 0.1 Hz
    quint16 hTotal;
    quint16 vTotal;
    quint16 hBlanking;
    quint16 hSync;
    quint16 hSyncBackPorch;
    quint16 vBlanking;
    quint16 vSync;
    quint16 vSyncBackPorch;
};
#pragma pack(pop)

static_assert(sizeof(TimingSlot) == 64, "a timing slot is 64 bytes without padding");
static_assert(sizeof(FixedRateRow) == 24, "a fixed-rate row is 24 bytes without padding");

// Number of a resolution in the fixed-rate table.
struct FixedRateKey
{
    quint32 key;
    quint16 width;
    quint16 height;
};

constexpr int kTimingSlotCount = 136;
using TimingTable = std::array<TimingSlot, kTimingSlotCount>;

// The preset timing tables: every mode of the general outputs, the modes an SDI card
// takes, and the few fixed-rate rows tried first. Compile-time constants; any thread.
class TimingTables
{
public:
    static const TimingTable &timingTableGeneral();
    static const TimingTable &timingTableSdi();
    // Used slots of a table (the empty ones follow them).
    static int rowCount(const TimingTable &table);
    // First used slot, in slot order, of that active size and whole-hertz rate; nullptr
    // when there is none.
    static const TimingSlot *findMode(const TimingTable &table, int width, int height, int refreshRate);

    // The resolutions the fixed-rate table is consulted for, in the order they are tried.
    static const std::array<FixedRateKey, 5> &fixedRateKeys();
    static const std::array<FixedRateRow, 4> &fixedRateTable();
    // The row for that resolution whose rate is within 0.5 Hz of rate10 (0.1 Hz units);
    // nullptr when the resolution is not keyed or no row is near enough.
    static const FixedRateRow *findFixedRate(int width, int height, int rate10);
};
