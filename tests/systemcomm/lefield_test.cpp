/*
 * Table tests for readLeField and writeLeField, which read and write little-endian unsigned fields
 * of count bytes at an offset in a QByteArray. Both report through next the offset just past the
 * field; in every listed case, refusals included, that is offset + count. A read that does not fit
 * returns 0. A write may grow the array by one byte at most; otherwise it is refused and the array
 * is left unchanged.
 */
#include "systemcomm/lefield.h"

#include <gtest/gtest.h>

namespace {

// Each int is cast to char, so values up to 0xFF fit.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list) {
        out.append(char(b));
    }
    return out;
}

struct ReadCase
{
    const char *name;
    QByteArray data;
    int offset;
    int count;
    quint32 value;
    int next;
};

TEST(LeFieldTest, ReadsLittleEndianAndRefusesShortArrays)
{
    // A five-byte read keeps only the first four bytes, which fill the 32-bit result. A zero count
    // and any read that runs out of bytes return 0.
    const ReadCase cases[] = {
        {"whole word", bytes({0x01, 0x02, 0x03, 0x04}), 0, 4, 0x04030201u, 4},
        {"inner pair", bytes({0x01, 0x02, 0x03, 0x04}), 1, 2, 0x0302u, 3},
        {"last byte", bytes({0x01, 0x02, 0x03, 0x04}), 3, 1, 0x04u, 4},
        {"one byte short", bytes({0x01, 0x02, 0x03, 0x04}), 3, 2, 0u, 5},
        {"empty array", QByteArray(), 0, 1, 0u, 1},
        {"offset past end", bytes({0x01}), 2, 1, 0u, 3},
        {"count zero", bytes({0x01}), 0, 0, 0u, 0},
        {"high bit kept unsigned", bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0, 4, 0xFFFFFFFFu, 4},
        {"bytes past the fourth ignored", bytes({0x11, 0x22, 0x33, 0x44, 0x55}), 0, 5, 0x44332211u, 5},
        {"negative offset", bytes({0x01, 0x02}), -1, 2, 0u, 1},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // next starts at -100, so a call that never sets it fails the check.
        int next = -100;
        EXPECT_EQ(readLeField(c.data, c.offset, c.count, next), c.value);
        EXPECT_EQ(next, c.next);
    }
}

struct WriteCase
{
    const char *name;
    QByteArray initial;
    int offset;
    int count;
    quint32 value;
    bool ok;
    QByteArray result;
    int next;
};

TEST(LeFieldTest, WritesLittleEndianGrowingByAtMostOneByte)
{
    // A write may end at most one byte past the end: {0,0} at 1 with count 2 grows to three bytes,
    // while count 3 would end two past and is refused. In a six-byte field, the bytes beyond the
    // 32-bit value become 0. A zero count returns false yet still sets next.
    const WriteCase cases[] = {
        {"whole word", bytes({0, 0, 0, 0}), 0, 4, 0x04030201u, true, bytes({1, 2, 3, 4}), 4},
        {"low bytes only", bytes({0, 0, 0, 0}), 1, 2, 0xAABBCCDDu, true, bytes({0, 0xDD, 0xCC, 0}), 3},
        {"ends one past the end: grows", bytes({0, 0}), 1, 2, 0x1234u, true, bytes({0, 0x34, 0x12}), 3},
        {"append one byte", bytes({0, 0}), 2, 1, 0x55u, true, bytes({0, 0, 0x55}), 3},
        {"empty array takes one byte", QByteArray(), 0, 1, 0x7Fu, true, bytes({0x7F}), 1},
        {"ends two past the end: refused", bytes({0, 0}), 1, 3, 0x010203u, false, bytes({0, 0}), 4},
        {"starts past the end: refused", bytes({0, 0}), 3, 1, 0x01u, false, bytes({0, 0}), 4},
        {"two bytes into empty: refused", QByteArray(), 0, 2, 0x0102u, false, QByteArray(), 2},
        {"count zero writes nothing", bytes({0, 0}), 0, 0, 0xFFu, false, bytes({0, 0}), 0},
        {"count zero at the end does not grow", bytes({0, 0}), 3, 0, 0xFFu, false, bytes({0, 0}), 3},
        {"wide field zero-filled", bytes({9, 9, 9, 9, 9, 9}), 0, 6, 0x04030201u, true,
         bytes({1, 2, 3, 4, 0, 0}), 6},
        {"negative offset refused", bytes({0, 0}), -1, 2, 0x0102u, false, bytes({0, 0}), 1},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data = c.initial;
        int next = -100;
        EXPECT_EQ(writeLeField(data, c.offset, c.count, c.value, next), c.ok);
        EXPECT_EQ(data.toHex(' '), c.result.toHex(' '));
        EXPECT_EQ(next, c.next);
    }
}

TEST(LeFieldTest, FieldsWrittenInSequenceReadBack)
{
    // How controllers build a payload: sized first, then each field written at the
    // next offset. Only a single byte can be appended past the end.
    QByteArray payload(7, '\0');
    int next = 0;
    // next is both the input offset and the output, so each field starts where the last one ended:
    // 1 + 2 + 4 = 7 fills the payload.
    ASSERT_TRUE(writeLeField(payload, next, 1, 0xAB, next));
    ASSERT_TRUE(writeLeField(payload, next, 2, 0x1234, next));
    ASSERT_TRUE(writeLeField(payload, next, 4, 0xDEADBEEF, next));
    // Each field appears low byte first: ab, then 3412 for 0x1234, then efbeadde for 0xDEADBEEF.
    EXPECT_EQ(payload.toHex(), QByteArray("ab3412efbeadde"));
    // A two-byte write at 7 would end at 9, two past the end, so it is refused and the size stays
    // 7.
    EXPECT_FALSE(writeLeField(payload, next, 2, 0xFFFF, next));
    EXPECT_EQ(payload.size(), 7);

    next = 0;
    EXPECT_EQ(readLeField(payload, next, 1, next), 0xABu);
    EXPECT_EQ(readLeField(payload, next, 2, next), 0x1234u);
    EXPECT_EQ(readLeField(payload, next, 4, next), 0xDEADBEEFu);
    EXPECT_EQ(next, 7);
}

} // namespace
