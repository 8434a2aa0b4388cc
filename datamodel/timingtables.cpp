#include "datamodel/timingtables.h"

#include <QByteArray>

namespace {

// Which table holds a mode.
constexpr quint8 A = 1;      // the general table
constexpr quint8 B = 2;      // the SDI table
constexpr quint8 AB = A | B; // both
// Sync polarity.
constexpr quint8 P = 1;
constexpr quint8 N = 0;

struct ModeRow
{
    quint8 tables;
    quint32 index;
    const char *name;
    quint32 rate;
    quint16 h[5]; // active, front porch, sync, back porch, total
    quint8 hPolarity;
    quint16 v[5];  // the same, vertically (first field of an interlaced mode)
    quint16 v2[4]; // second field: front porch, sync, back porch, total; empty when progressive
    quint8 vPolarity;
};

// Every preset mode, in index order.
//
// Sources. "DMT 0xNN" is the VESA Display Monitor Timing standard's entry of that id,
// "VIC n" the CTA-861 video format of that code, "CVT" the VESA Coordinated Video
// Timings formula; all read from edid-decode (Debian 12 package
// 0.1~git20220315.cb74358c2896-1: `edid-decode --dmt 0xNN`, `--vic n`,
// `--cvt w=,h=,fps=,rb=`). The borders DMT lists for 640x480 at 60 and 72 Hz are folded
// into the porches, as monitors see them.
//
// Interlaced rows hold one field: the active lines of a field, and for the second field
// the half line of the frame as one more front-porch line. The 96, 100 and 120 Hz "(I)"
// rows count the lines of both fields instead (1080 active, 4/10/30 of 1124 and 6/10/30
// of 1126 lines) with the line of the 48, 50 and 60 Hz interlaced rows; a 1920x1080
// request at those rates takes them before the progressive rows.
//
// Modes no standard defines:
// - 1080i at 48 fields: the 2750-pixel line of the 24 and 48 Hz 1080-line rasters with
//   its blanking split evenly around an 88-pixel sync.
// - 2048x1080: the CTA 4096x2160 format of the same rate halved in both directions. That
//   keeps the 2750, 2640 and 2200 by 1125 rasters of 1080-line video at the same rates
//   and a quarter of the 4K pixel clock. The interlaced 2048 rows take that line with the
//   vertical timing of the 1920x1080 interlaced row of the same rate.
// - 1920x2160@60: one half of VIC 97 (3840x2160@60) cut side by side, so horizontal
//   values halve and vertical ones stay (297 MHz), as a 4K picture split over two outputs
//   carries it.
// - 1680x1050@50: CVT with standard blanking, as DMT's own 1680x1050 modes are made.
// - 3840x2160@60 (RB): CVT reduced blanking.
// clang-format off
constexpr ModeRow kModes[] = {
    {AB, 0, "720x480@60Hz (I)", 60, // VIC 6, halved horizontally
     {720, 19, 62, 57, 858}, N, {240, 4, 3, 15, 262}, {5, 3, 15, 263}, N},
    {AB, 1, "720x576@50Hz (I)", 50, // VIC 21, halved horizontally
     {720, 12, 63, 69, 864}, N, {288, 2, 3, 19, 312}, {3, 3, 19, 313}, N},
    {A, 2, "1440x480@60Hz (I)", 60, // VIC 6
     {1440, 38, 124, 114, 1716}, N, {240, 4, 3, 15, 262}, {5, 3, 15, 263}, N},
    {A, 3, "1440x576@50Hz (I)", 50, // VIC 21
     {1440, 24, 126, 138, 1728}, N, {288, 2, 3, 19, 312}, {3, 3, 19, 313}, N},
    {A, 4, "1920x1080@48Hz (I)", 48, // 1080i48, see above
     {1920, 371, 88, 371, 2750}, P, {540, 2, 5, 15, 562}, {3, 5, 15, 563}, P},
    {AB, 5, "1920x1080@50Hz (I)", 50, // VIC 20
     {1920, 528, 44, 148, 2640}, P, {540, 2, 5, 15, 562}, {3, 5, 15, 563}, P},
    {AB, 6, "1920x1080@60Hz (I)", 60, // VIC 5
     {1920, 88, 44, 148, 2200}, P, {540, 2, 5, 15, 562}, {3, 5, 15, 563}, P},
    {A, 7, "1920x1080@96Hz (I)", 96, // row 4, frame lines
     {1920, 371, 88, 371, 2750}, P, {1080, 4, 10, 30, 1124}, {6, 10, 30, 1126}, P},
    {A, 8, "1920x1080@100Hz (I)", 100, // VIC 40, frame lines
     {1920, 528, 44, 148, 2640}, P, {1080, 4, 10, 30, 1124}, {6, 10, 30, 1126}, P},
    {A, 9, "1920x1080@120Hz (I)", 120, // VIC 46, frame lines
     {1920, 88, 44, 148, 2200}, P, {1080, 4, 10, 30, 1124}, {6, 10, 30, 1126}, P},
    {A, 10, "2048x1080@48Hz (I)", 48, // half VIC 115 line, V of row 4
     {2048, 510, 44, 148, 2750}, P, {540, 2, 5, 15, 562}, {3, 5, 15, 563}, P},
    {AB, 11, "2048x1080@50Hz (I)", 50, // half VIC 101 line, V of row 5
     {2048, 484, 44, 64, 2640}, P, {540, 2, 5, 15, 562}, {3, 5, 15, 563}, P},
    {AB, 12, "2048x1080@60Hz (I)", 60, // half VIC 102 line, V of row 6
     {2048, 44, 44, 64, 2200}, P, {540, 2, 5, 15, 562}, {3, 5, 15, 563}, P},
    {A, 13, "2048x1080@96Hz (I)", 96, // half VIC 115 line, V of row 7
     {2048, 510, 44, 148, 2750}, P, {1080, 4, 10, 30, 1124}, {6, 10, 30, 1126}, P},
    {A, 14, "2048x1080@100Hz (I)", 100, // half VIC 101 line, V of row 8
     {2048, 484, 44, 64, 2640}, P, {1080, 4, 10, 30, 1124}, {6, 10, 30, 1126}, P},
    {A, 15, "2048x1080@120Hz (I)", 120, // half VIC 102 line, V of row 9
     {2048, 44, 44, 64, 2200}, P, {1080, 4, 10, 30, 1124}, {6, 10, 30, 1126}, P},
    {A, 16, "640x350@85Hz", 85, // DMT 0x01
     {640, 32, 64, 96, 832}, P, {350, 32, 3, 60, 445}, {}, N},
    {A, 17, "640x480@60Hz", 60, // DMT 0x04
     {640, 16, 96, 48, 800}, N, {480, 10, 2, 33, 525}, {}, N},
    {A, 18, "640x480@72Hz", 72, // DMT 0x05
     {640, 24, 40, 128, 832}, N, {480, 9, 3, 28, 520}, {}, N},
    {A, 19, "640x480@75Hz", 75, // DMT 0x06
     {640, 16, 64, 120, 840}, N, {480, 1, 3, 16, 500}, {}, N},
    {A, 20, "640x480@85Hz", 85, // DMT 0x07
     {640, 56, 56, 80, 832}, N, {480, 1, 3, 25, 509}, {}, N},
    {A, 21, "720x400@85Hz", 85, // DMT 0x03
     {720, 36, 72, 108, 936}, N, {400, 1, 3, 42, 446}, {}, P},
    {A, 22, "720x480@60Hz", 60, // VIC 2
     {720, 16, 62, 60, 858}, N, {480, 9, 6, 30, 525}, {}, N},
    {A, 23, "720x576@50Hz", 50, // VIC 17
     {720, 12, 64, 68, 864}, N, {576, 5, 5, 39, 625}, {}, N},
    {A, 24, "800x600@56Hz", 56, // DMT 0x08
     {800, 24, 72, 128, 1024}, P, {600, 1, 2, 22, 625}, {}, P},
    {A, 25, "800x600@60Hz", 60, // DMT 0x09
     {800, 40, 128, 88, 1056}, P, {600, 1, 4, 23, 628}, {}, P},
    {A, 26, "800x600@72Hz", 72, // DMT 0x0A
     {800, 56, 120, 64, 1040}, P, {600, 37, 6, 23, 666}, {}, P},
    {A, 27, "800x600@75Hz", 75, // DMT 0x0B
     {800, 16, 80, 160, 1056}, P, {600, 1, 3, 21, 625}, {}, P},
    {A, 28, "800x600@85Hz", 85, // DMT 0x0C
     {800, 32, 64, 152, 1048}, P, {600, 1, 3, 27, 631}, {}, P},
    {A, 29, "800x600@120Hz (RB)", 120, // DMT 0x0D
     {800, 48, 32, 80, 960}, P, {600, 3, 4, 29, 636}, {}, N},
    {A, 30, "848x480@60Hz", 60, // DMT 0x0E
     {848, 16, 112, 112, 1088}, P, {480, 6, 8, 23, 517}, {}, P},
    {A, 31, "1024x768@60Hz", 60, // DMT 0x10
     {1024, 24, 136, 160, 1344}, N, {768, 3, 6, 29, 806}, {}, N},
    {A, 32, "1024x768@70Hz", 70, // DMT 0x11
     {1024, 24, 136, 144, 1328}, N, {768, 3, 6, 29, 806}, {}, N},
    {A, 33, "1024x768@75Hz", 75, // DMT 0x12
     {1024, 16, 96, 176, 1312}, P, {768, 1, 3, 28, 800}, {}, P},
    {A, 34, "1024x768@85Hz", 85, // DMT 0x13
     {1024, 48, 96, 208, 1376}, P, {768, 1, 3, 36, 808}, {}, P},
    {A, 35, "1024x768@120Hz (RB)", 120, // DMT 0x14
     {1024, 48, 32, 80, 1184}, P, {768, 3, 4, 38, 813}, {}, N},
    {A, 36, "1152x864@75Hz", 75, // DMT 0x15
     {1152, 64, 128, 256, 1600}, P, {864, 1, 3, 32, 900}, {}, P},
    {B, 37, "1280x720@24Hz", 24, // VIC 60
     {1280, 1760, 40, 220, 3300}, P, {720, 5, 5, 20, 750}, {}, P},
    {B, 38, "1280x720@25Hz", 25, // VIC 61
     {1280, 2420, 40, 220, 3960}, P, {720, 5, 5, 20, 750}, {}, P},
    {B, 39, "1280x720@30Hz", 30, // VIC 62
     {1280, 1760, 40, 220, 3300}, P, {720, 5, 5, 20, 750}, {}, P},
    {B, 40, "1280x720@50Hz", 50, // VIC 19
     {1280, 440, 40, 220, 1980}, P, {720, 5, 5, 20, 750}, {}, P},
    {B, 41, "1280x720@60Hz", 60, // DMT 0x55
     {1280, 110, 40, 220, 1650}, P, {720, 5, 5, 20, 750}, {}, P},
    {A, 42, "1280x768@60Hz (RB)", 60, // DMT 0x16
     {1280, 48, 32, 80, 1440}, P, {768, 3, 7, 12, 790}, {}, N},
    {A, 43, "1280x768@75Hz", 75, // DMT 0x18
     {1280, 80, 128, 208, 1696}, N, {768, 3, 7, 27, 805}, {}, P},
    {A, 44, "1280x768@85Hz", 85, // DMT 0x19
     {1280, 80, 136, 216, 1712}, N, {768, 3, 7, 31, 809}, {}, P},
    {A, 45, "1280x768@120Hz (RB)", 120, // DMT 0x1A
     {1280, 48, 32, 80, 1440}, P, {768, 3, 7, 35, 813}, {}, N},
    {A, 46, "1280x800@60Hz (RB)", 60, // DMT 0x1B
     {1280, 48, 32, 80, 1440}, P, {800, 3, 6, 14, 823}, {}, N},
    {A, 47, "1280x800@75Hz", 75, // DMT 0x1D
     {1280, 80, 128, 208, 1696}, N, {800, 3, 6, 29, 838}, {}, P},
    {A, 48, "1280x800@85Hz", 85, // DMT 0x1E
     {1280, 80, 136, 216, 1712}, N, {800, 3, 6, 34, 843}, {}, P},
    {A, 49, "1280x800@120Hz (RB)", 120, // DMT 0x1F
     {1280, 48, 32, 80, 1440}, P, {800, 3, 6, 38, 847}, {}, N},
    {A, 50, "1280x960@60Hz", 60, // DMT 0x20
     {1280, 96, 112, 312, 1800}, P, {960, 1, 3, 36, 1000}, {}, P},
    {A, 51, "1280x960@85Hz", 85, // DMT 0x21
     {1280, 64, 160, 224, 1728}, P, {960, 1, 3, 47, 1011}, {}, P},
    {A, 52, "1280x960@120Hz (RB)", 120, // DMT 0x22
     {1280, 48, 32, 80, 1440}, P, {960, 3, 4, 50, 1017}, {}, N},
    {A, 53, "1280x1024@60Hz", 60, // DMT 0x23
     {1280, 48, 112, 248, 1688}, P, {1024, 1, 3, 38, 1066}, {}, P},
    {A, 54, "1280x1024@75Hz", 75, // DMT 0x24
     {1280, 16, 144, 248, 1688}, P, {1024, 1, 3, 38, 1066}, {}, P},
    {A, 55, "1280x1024@85Hz", 85, // DMT 0x25
     {1280, 64, 160, 224, 1728}, P, {1024, 1, 3, 44, 1072}, {}, P},
    {A, 56, "1280x1024@120Hz (RB)", 120, // DMT 0x26
     {1280, 48, 32, 80, 1440}, P, {1024, 3, 7, 50, 1084}, {}, N},
    {A, 57, "1360x768@60Hz", 60, // DMT 0x27
     {1360, 64, 112, 256, 1792}, P, {768, 3, 6, 18, 795}, {}, P},
    {A, 58, "1360x768@120Hz (RB)", 120, // DMT 0x28
     {1360, 48, 32, 80, 1520}, P, {768, 3, 5, 37, 813}, {}, N},
    {A, 59, "1366x768@60Hz", 60, // DMT 0x51
     {1366, 70, 143, 213, 1792}, P, {768, 3, 3, 24, 798}, {}, P},
    {A, 60, "1366x768@60Hz (RB)", 60, // DMT 0x56
     {1366, 14, 56, 64, 1500}, P, {768, 1, 3, 28, 800}, {}, P},
    {A, 61, "1400x1050@60Hz (RB)", 60, // DMT 0x29
     {1400, 48, 32, 80, 1560}, P, {1050, 3, 4, 23, 1080}, {}, N},
    {A, 62, "1400x1050@75Hz", 75, // DMT 0x2B
     {1400, 104, 144, 248, 1896}, N, {1050, 3, 4, 42, 1099}, {}, P},
    {A, 63, "1400x1050@85Hz", 85, // DMT 0x2C
     {1400, 104, 152, 256, 1912}, N, {1050, 3, 4, 48, 1105}, {}, P},
    {A, 64, "1400x1050@120Hz (RB)", 120, // DMT 0x2D
     {1400, 48, 32, 80, 1560}, P, {1050, 3, 4, 55, 1112}, {}, N},
    {A, 65, "1440x240@60Hz", 60, // VIC 8
     {1440, 38, 124, 114, 1716}, N, {240, 4, 3, 15, 262}, {}, N},
    {A, 66, "1440x900@60Hz (RB)", 60, // DMT 0x2E
     {1440, 48, 32, 80, 1600}, P, {900, 3, 6, 17, 926}, {}, N},
    {A, 67, "1440x900@75Hz", 75, // DMT 0x30
     {1440, 96, 152, 248, 1936}, N, {900, 3, 6, 33, 942}, {}, P},
    {A, 68, "1440x900@85Hz", 85, // DMT 0x31
     {1440, 104, 152, 256, 1952}, N, {900, 3, 6, 39, 948}, {}, P},
    {A, 69, "1440x900@120Hz (RB)", 120, // DMT 0x32
     {1440, 48, 32, 80, 1600}, P, {900, 3, 6, 44, 953}, {}, N},
    {A, 70, "1600x1200@60Hz", 60, // DMT 0x33
     {1600, 64, 192, 304, 2160}, P, {1200, 1, 3, 46, 1250}, {}, P},
    {A, 71, "1600x1200@65Hz", 65, // DMT 0x34
     {1600, 64, 192, 304, 2160}, P, {1200, 1, 3, 46, 1250}, {}, P},
    {A, 72, "1600x1200@70Hz", 70, // DMT 0x35
     {1600, 64, 192, 304, 2160}, P, {1200, 1, 3, 46, 1250}, {}, P},
    {A, 73, "1600x1200@75Hz", 75, // DMT 0x36
     {1600, 64, 192, 304, 2160}, P, {1200, 1, 3, 46, 1250}, {}, P},
    {A, 74, "1600x1200@85Hz", 85, // DMT 0x37
     {1600, 64, 192, 304, 2160}, P, {1200, 1, 3, 46, 1250}, {}, P},
    {A, 76, "1680x720@50Hz", 50, // VIC 82
     {1680, 260, 40, 220, 2200}, P, {720, 5, 5, 20, 750}, {}, P},
    {A, 77, "1680x720@60Hz", 60, // VIC 83
     {1680, 260, 40, 220, 2200}, P, {720, 5, 5, 20, 750}, {}, P},
    {A, 78, "1680x720@100Hz", 100, // VIC 84
     {1680, 60, 40, 220, 2000}, P, {720, 5, 5, 95, 825}, {}, P},
    {A, 79, "1680x720@120Hz", 120, // VIC 85
     {1680, 60, 40, 220, 2000}, P, {720, 5, 5, 95, 825}, {}, P},
    {A, 80, "1680x1050@50Hz", 50, // CVT
     {1680, 88, 176, 264, 2208}, N, {1050, 3, 6, 24, 1083}, {}, P},
    {A, 81, "1680x1050@60Hz", 60, // DMT 0x3A
     {1680, 104, 176, 280, 2240}, N, {1050, 3, 6, 30, 1089}, {}, P},
    {A, 82, "1680x1050@60Hz (RB)", 60, // DMT 0x39
     {1680, 48, 32, 80, 1840}, P, {1050, 3, 6, 21, 1080}, {}, N},
    {A, 83, "1680x1050@75Hz", 75, // DMT 0x3B
     {1680, 120, 176, 296, 2272}, N, {1050, 3, 6, 40, 1099}, {}, P},
    {A, 84, "1680x1050@85Hz", 85, // DMT 0x3C
     {1680, 128, 176, 304, 2288}, N, {1050, 3, 6, 46, 1105}, {}, P},
    {A, 85, "1680x1050@120Hz (RB)", 120, // DMT 0x3D
     {1680, 48, 32, 80, 1840}, P, {1050, 3, 6, 53, 1112}, {}, N},
    {A, 86, "1792x1344@60Hz", 60, // DMT 0x3E
     {1792, 128, 200, 328, 2448}, N, {1344, 1, 3, 46, 1394}, {}, P},
    {A, 87, "1792x1344@75Hz", 75, // DMT 0x3F
     {1792, 96, 216, 352, 2456}, N, {1344, 1, 3, 69, 1417}, {}, P},
    {A, 89, "1856x1392@60Hz", 60, // DMT 0x41
     {1856, 96, 224, 352, 2528}, N, {1392, 1, 3, 43, 1439}, {}, P},
    {A, 90, "1856x1392@75Hz", 75, // DMT 0x42
     {1856, 128, 224, 352, 2560}, N, {1392, 1, 3, 104, 1500}, {}, P},
    {AB, 92, "1920x1080@24Hz", 24, // VIC 32
     {1920, 638, 44, 148, 2750}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 93, "1920x1080@25Hz", 25, // VIC 33
     {1920, 528, 44, 148, 2640}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 94, "1920x1080@30Hz", 30, // VIC 34
     {1920, 88, 44, 148, 2200}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 95, "1920x1080@48Hz", 48, // VIC 111
     {1920, 638, 44, 148, 2750}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 96, "1920x1080@50Hz", 50, // VIC 31
     {1920, 528, 44, 148, 2640}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 97, "1920x1080@60Hz", 60, // VIC 16, DMT 0x52
     {1920, 88, 44, 148, 2200}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {A, 98, "1920x1080@100Hz", 100, // VIC 64
     {1920, 528, 44, 148, 2640}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {A, 99, "1920x1080@120Hz", 120, // VIC 63
     {1920, 88, 44, 148, 2200}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {A, 100, "1920x1200@60Hz (RB)", 60, // DMT 0x44
     {1920, 48, 32, 80, 2080}, P, {1200, 3, 6, 26, 1235}, {}, N},
    {A, 101, "1920x1200@75Hz", 75, // DMT 0x46
     {1920, 136, 208, 344, 2608}, N, {1200, 3, 6, 46, 1255}, {}, P},
    {A, 102, "1920x1200@85Hz", 85, // DMT 0x47
     {1920, 144, 208, 352, 2624}, N, {1200, 3, 6, 53, 1262}, {}, P},
    {A, 104, "1920x1440@60Hz", 60, // DMT 0x49
     {1920, 128, 208, 344, 2600}, N, {1440, 1, 3, 56, 1500}, {}, P},
    {A, 105, "1920x1440@75Hz", 75, // DMT 0x4A
     {1920, 144, 224, 352, 2640}, N, {1440, 1, 3, 56, 1500}, {}, P},
    {A, 106, "1920x1440@120Hz (RB)", 120, // DMT 0x4B: 380.5 MHz, 119.956 Hz; sync 4 for 4:3
     {1920, 48, 32, 80, 2080}, P, {1440, 3, 4, 78, 1525}, {}, N},
    {A, 107, "1920x2160@60Hz", 60, // VIC 97, halved horizontally
     {1920, 88, 44, 148, 2200}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 108, "2048x1080@24Hz", 24, // VIC 98, halved
     {2048, 510, 44, 148, 2750}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 109, "2048x1080@25Hz", 25, // VIC 99, halved
     {2048, 484, 44, 64, 2640}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 110, "2048x1080@30Hz", 30, // VIC 100, halved
     {2048, 44, 44, 64, 2200}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 111, "2048x1080@48Hz", 48, // VIC 115, halved
     {2048, 510, 44, 148, 2750}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 112, "2048x1080@50Hz", 50, // VIC 101, halved
     {2048, 484, 44, 64, 2640}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {AB, 113, "2048x1080@60Hz", 60, // VIC 102, halved
     {2048, 44, 44, 64, 2200}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {A, 114, "2048x1080@100Hz", 100, // VIC 218, halved
     {2048, 400, 44, 148, 2640}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {A, 115, "2048x1080@120Hz", 120, // VIC 219, halved
     {2048, 44, 44, 64, 2200}, P, {1080, 4, 5, 36, 1125}, {}, P},
    {A, 116, "2560x1080@60Hz", 60, // VIC 90
     {2560, 248, 44, 148, 3000}, P, {1080, 4, 5, 11, 1100}, {}, P},
    {A, 117, "2560x1080@100Hz", 100, // VIC 91
     {2560, 218, 44, 148, 2970}, P, {1080, 4, 5, 161, 1250}, {}, P},
    {A, 119, "2560x1600@75Hz", 75, // DMT 0x4E
     {2560, 208, 280, 488, 3536}, N, {1600, 3, 6, 63, 1672}, {}, P},
    {A, 120, "2560x1600@85Hz", 85, // DMT 0x4F
     {2560, 208, 280, 488, 3536}, N, {1600, 3, 6, 73, 1682}, {}, P},
    {AB, 122, "3840x2160@24Hz", 24, // VIC 93
     {3840, 1276, 88, 296, 5500}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 123, "3840x2160@25Hz", 25, // VIC 94
     {3840, 1056, 88, 296, 5280}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 124, "3840x2160@30Hz", 30, // VIC 95
     {3840, 176, 88, 296, 4400}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 125, "3840x2160@48Hz", 48, // VIC 114
     {3840, 1276, 88, 296, 5500}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 126, "3840x2160@50Hz", 50, // VIC 96
     {3840, 1056, 88, 296, 5280}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 127, "3840x2160@60Hz", 60, // VIC 97
     {3840, 176, 88, 296, 4400}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {A, 128, "3840x2160@60Hz (RB)", 60, // CVT reduced blanking
     {3840, 48, 32, 80, 4000}, P, {2160, 3, 5, 54, 2222}, {}, N},
    {AB, 129, "4096x2160@24Hz", 24, // VIC 98
     {4096, 1020, 88, 296, 5500}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 130, "4096x2160@25Hz", 25, // VIC 99
     {4096, 968, 88, 128, 5280}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 131, "4096x2160@30Hz", 30, // VIC 100
     {4096, 88, 88, 128, 4400}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 132, "4096x2160@48Hz", 48, // VIC 115
     {4096, 1020, 88, 296, 5500}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 133, "4096x2160@50Hz", 50, // VIC 101
     {4096, 968, 88, 128, 5280}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {AB, 134, "4096x2160@60Hz", 60, // VIC 102
     {4096, 88, 88, 128, 4400}, P, {2160, 8, 10, 72, 2250}, {}, P},
    {A, 135, "4096x2160@60Hz (RB)", 60, // DMT 0x57
     {4096, 8, 32, 40, 4176}, P, {2160, 48, 8, 6, 2222}, {}, N},
};
// clang-format on

constexpr int kModeCount = int(sizeof(kModes) / sizeof(kModes[0]));

constexpr TimingSlot toSlot(const ModeRow &r)
{
    TimingSlot s{};
    s.modeIndex = r.index;
    for (int i = 0; i < int(sizeof(s.name)) - 1 && r.name[i] != '\0'; ++i)
        s.name[i] = r.name[i];
    s.refreshRate = r.rate;
    s.hActive = r.h[0];
    s.hFrontPorch = r.h[1];
    s.hSync = r.h[2];
    s.hBackPorch = r.h[3];
    s.hTotal = r.h[4];
    s.hPolarity = r.hPolarity;
    s.vActive = r.v[0];
    s.vFrontPorch = r.v[1];
    s.vSync = r.v[2];
    s.vBackPorch = r.v[3];
    s.vTotal = r.v[4];
    s.vFrontPorch2 = r.v2[0];
    s.vSync2 = r.v2[1];
    s.vBackPorch2 = r.v2[2];
    s.vTotal2 = r.v2[3];
    s.vPolarity = r.vPolarity;
    return s;
}

constexpr int countRows(quint8 table)
{
    int n = 0;
    for (const ModeRow &r : kModes)
        n += (r.tables & table) ? 1 : 0;
    return n;
}

constexpr bool indicesIncrease()
{
    for (int i = 1; i < kModeCount; ++i) {
        if (kModes[i].index <= kModes[i - 1].index)
            return false;
    }
    return true;
}

static_assert(countRows(A) == 125, "the general table holds 125 modes");
static_assert(countRows(B) == 35, "the SDI table holds 35 modes");
static_assert(indicesIncrease(), "modes stand in increasing index order");

constexpr TimingTable buildTable(quint8 table)
{
    TimingTable t{};
    int n = 0;
    for (const ModeRow &r : kModes) {
        if (r.tables & table)
            t[n++] = toSlot(r);
    }
    return t;
}

constexpr TimingTable kGeneral = buildTable(A);
constexpr TimingTable kSdi = buildTable(B);

// Resolutions 17 to 21 of the card's fixed-rate numbering; the lower numbers are never
// looked up and are left out.
constexpr std::array<FixedRateKey, 5> kFixedRateKeys = {{
    {17, 1920, 1080},
    {18, 1920, 1200},
    {19, 2048, 1152},
    {20, 1600, 1200}, // keyed, but without a row: 1600x1200 goes on to the general table
    {21, 3840, 2160},
}};

// The horizontal frequency follows from vertical total x rate (1125 x 60 Hz = 67.5 kHz).
// clang-format off
constexpr std::array<FixedRateRow, 4> kFixedRates = {{
    // key, kHz/10, Hz/10, H total, V total, H blank, H sync, H sync+BP, V blank, V sync, V sync+BP
    {17, 675,  600, 2200, 1125, 280, 44, 192, 45, 5,  41},
    {18, 741,  600, 2080, 1235, 160, 32, 112, 35, 6,  32},
    {19, 720,  600, 2250, 1200, 202, 80, 176, 48, 3,  47},
    {21, 1350, 600, 4400, 2250, 560, 88, 384, 90, 10, 82},
}};
// clang-format on

} // namespace

QString TimingSlot::modeName() const
{
    return QString::fromLatin1(name, int(qstrnlen(name, sizeof(name))));
}

const TimingTable &TimingTables::timingTableGeneral()
{
    return kGeneral;
}

const TimingTable &TimingTables::timingTableSdi()
{
    return kSdi;
}

int TimingTables::rowCount(const TimingTable &table)
{
    int n = 0;
    for (const TimingSlot &slot : table)
        n += slot.isEmpty() ? 0 : 1;
    return n;
}

const TimingSlot *TimingTables::findMode(const TimingTable &table, int width, int height, int refreshRate)
{
    for (const TimingSlot &slot : table) {
        // Empty slots are all zero; they must not answer a request for a zero size.
        if (slot.isEmpty())
            continue;
        if (slot.hActive == width && slot.vActive == height && refreshRate >= 0 &&
            slot.refreshRate == quint32(refreshRate))
            return &slot;
    }
    return nullptr;
}

const std::array<FixedRateKey, 5> &TimingTables::fixedRateKeys()
{
    return kFixedRateKeys;
}

const std::array<FixedRateRow, 4> &TimingTables::fixedRateTable()
{
    return kFixedRates;
}

const FixedRateRow *TimingTables::findFixedRate(int width, int height, int rate10)
{
    for (const FixedRateKey &k : kFixedRateKeys) {
        if (k.width != width || k.height != height)
            continue;
        for (const FixedRateRow &row : kFixedRates) {
            const int difference = int(row.frameRate) - rate10;
            if (row.key == k.key && difference > -5 && difference < 5)
                return &row;
        }
        return nullptr;
    }
    return nullptr;
}
