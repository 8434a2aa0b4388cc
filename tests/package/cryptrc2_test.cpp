// The image cipher: round trips, and every way a file can be wrong fails without
// handing out a byte.
#include "filecipher/cryptrc2.h"
#include "package/ziptestwriter.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fills size bytes from a generator seeded with seed, so a given seed always gives the same
// content and a failing case repeats.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, '\0');
    for (char &c : out)
        c = char(gen.bounded(256));
    return out;
}

// Two 32-byte keys that differ only in their first byte, so a wrong-key failure cannot come from a
// length check.
const QByteArray kKey =
    QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QByteArray kOtherKey =
    QByteArray::fromHex("ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
// Sizes are taken from the cipher itself, so the expected file lengths below follow any change to
// its layout.
constexpr int kChunk = CryptRc2::ChunkBytes;
constexpr int kTag = CryptRc2::ChunkOverheadBytes;
constexpr int kHeader = CryptRc2::HeaderBytes;

// Seals under kKey; a refused encryption records a test failure but still returns whatever was
// written, so the caller goes on.
QByteArray seal(const QByteArray &plain)
{
    QByteArray sealed;
    EXPECT_TRUE(CryptRc2::encrypt(plain, kKey, sealed));
    return sealed;
}

// Each size is sealed, measured, checked for the magic text and opened again with the same key.
TEST(CryptRc2Test, RoundTripsEverySizeAroundTheChunkBoundaries)
{
    // The sizes sit around the chunk boundary: empty, one byte, one short of a chunk, exactly one,
    // one over, two whole chunks, and three chunks plus a five-byte tail.
    for (int size : {0, 1, 1000, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, 3 * kChunk + 5}) {
        SCOPED_TRACE(size);
        const QByteArray plain = randomBytes(size, quint32(size) + 1);
        const QByteArray sealed = seal(plain);
        // An empty input still yields one chunk, because its overhead is written anyway; otherwise
        // the count rounds up, so kChunk + 1 bytes gives 2 chunks and a file of kHeader + kChunk +
        // 1 + 2 * kTag bytes.
        const int chunks = size == 0 ? 1 : (size + kChunk - 1) / kChunk;
        EXPECT_EQ(sealed.size(), kHeader + size + chunks * kTag);
        EXPECT_EQ(sealed.left(8), QByteArray("KSTRLIMG"));
        // The output starts non-empty so the check proves decrypt replaces its content rather than
        // appending to it.
        QByteArray back("stale");
        ASSERT_TRUE(CryptRc2::decrypt(sealed, kKey, back));
        EXPECT_EQ(back, plain);
    }
}

TEST(CryptRc2Test, EncryptingTwiceGivesDifferentFiles)
{
    const QByteArray plain = randomBytes(500, 7);
    // The same plaintext under the same key must give two different files, so each encryption
    // brings fresh randomness of its own.
    EXPECT_NE(seal(plain), seal(plain));
}

TEST(CryptRc2Test, WrongKeyFails)
{
    const QByteArray sealed = seal(randomBytes(3000, 3));
    QByteArray out("stale");
    EXPECT_FALSE(CryptRc2::decrypt(sealed, kOtherKey, out));
    // A refused decrypt must leave the output empty, not holding the earlier "stale" text.
    EXPECT_TRUE(out.isEmpty());
}

TEST(CryptRc2Test, KeysOfTheWrongLengthAreRefused)
{
    QByteArray out;
    // An empty key, one byte short of 32 and one byte over 32: each is refused for both
    // directions.
    for (const QByteArray &key : {QByteArray(), kKey.left(31), kKey + 'x'}) {
        EXPECT_FALSE(CryptRc2::encrypt("abc", key, out));
        EXPECT_TRUE(out.isEmpty());
        // The input is sealed with the right key, so only the key length can make this decrypt
        // fail.
        EXPECT_FALSE(CryptRc2::decrypt(seal("abc"), key, out));
    }
}

// A file of three chunks: two full ones and a short final one.
const QByteArray kPlain = randomBytes(2 * kChunk + 100, 11);

// One named way to damage a sealed file; the name also becomes the suffix of the generated test
// name.
struct DamageRow
{
    const char *what;
    // Returns the damaged copy.
    QByteArray (*damage)(QByteArray);
};

// Flips the lowest bit of one byte; the array is taken by value, so the sealed original stays
// intact for the caller.
QByteArray flipAt(QByteArray a, int index)
{
    a[index] = char(a[index] ^ 0x01);
    return a;
}

// Offsets follow the sealed layout: kHeader bytes of header, then each chunk's kChunk bytes plus
// kTag bytes of overhead. For example, kHeader + kChunk + kTag - 1 is the last byte of the first
// chunk's record. Cutting at kHeader + 2 * (kChunk + kTag) drops the short third record whole, so
// the file still ends on a record boundary and decrypt must still fail.
const DamageRow damageRows[] = {
    {"magic", [](QByteArray a) { return flipAt(a, 0); }},
    {"version", [](QByteArray a) { return flipAt(a, 8); }},
    {"stream_header", [](QByteArray a) { return flipAt(a, 20); }},
    {"first_chunk_tag_byte", [](QByteArray a) { return flipAt(a, kHeader); }},
    {"middle_of_second_chunk", [](QByteArray a) { return flipAt(a, kHeader + kChunk + kTag + kChunk / 2); }},
    {"mac_of_first_chunk", [](QByteArray a) { return flipAt(a, kHeader + kChunk + kTag - 1); }},
    {"last_byte_final_mac", [](QByteArray a) { return flipAt(a, a.size() - 1); }},
    {"cut_last_byte", [](QByteArray a) { return a.left(a.size() - 1); }},
    {"cut_final_chunk_exactly", [](QByteArray a) { return a.left(kHeader + 2 * (kChunk + kTag)); }},
    {"cut_inside_first_chunk", [](QByteArray a) { return a.left(kHeader + 1000); }},
    {"cut_to_header", [](QByteArray a) { return a.left(kHeader); }},
    {"cut_to_nothing", [](QByteArray) { return QByteArray(); }},
    {"appended_bytes", [](QByteArray a) { return a + QByteArray(40, 'z'); }},
    {"chunks_swapped",
     [](QByteArray a) {
         // Swapping the first two full records keeps every length and every record intact, so only
         // a check on chunk order can reject the result.
         const QByteArray first = a.mid(kHeader, kChunk + kTag);
         const QByteArray second = a.mid(kHeader + kChunk + kTag, kChunk + kTag);
         return a.left(kHeader) + second + first + a.mid(kHeader + 2 * (kChunk + kTag));
     }},
};

// Parameterised by DamageRow; each row becomes its own test case.
class CryptRc2Damage : public ::testing::TestWithParam<DamageRow>
{
};

TEST_P(CryptRc2Damage, FailsAndHandsOutNothing)
{
    // Each case seals kPlain afresh and hands the damaged copy to decrypt, which must fail and
    // empty the "stale" output.
    const QByteArray sealed = seal(kPlain);
    QByteArray out("stale");
    EXPECT_FALSE(CryptRc2::decrypt(GetParam().damage(sealed), kKey, out));
    EXPECT_TRUE(out.isEmpty());
}

// The name generator uses each row's text, so a failure reports as, for example,
// Regions/CryptRc2Damage.FailsAndHandsOutNothing/cut_last_byte.
INSTANTIATE_TEST_SUITE_P(Regions, CryptRc2Damage, ::testing::ValuesIn(damageRows),
                         [](const auto &info) { return std::string(info.param.what); });

TEST(CryptRc2Test, TamperedEmptyImageFails)
{
    const QByteArray sealed = seal(QByteArray());
    // With no plaintext the file is only the header and one chunk's overhead. Flipping a byte in
    // that overhead, or dropping its last byte, must still fail.
    ASSERT_EQ(sealed.size(), kHeader + kTag);
    QByteArray out;
    EXPECT_FALSE(CryptRc2::decrypt(flipAt(sealed, kHeader + 3), kKey, out));
    EXPECT_FALSE(CryptRc2::decrypt(sealed.left(sealed.size() - 1), kKey, out));
}

TEST(CryptRc2Test, FileCallsEncryptToFileAndDecryptToMemoryOnly)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath("raw.bin");
    const QString dat = dir.filePath("MCU_A.dat");
    const QByteArray plain = randomBytes(kChunk + 7, 5);
    ASSERT_TRUE(ziptest::writeFile(raw, plain));

    // The file form encrypts from one path to another, but decrypts only into a QByteArray.
    ASSERT_TRUE(CryptRc2::ReadFileToEncryptOrDecrypt(raw, dat, CryptRc2::CRYPT_ENCRYPT, kKey));
    QByteArray back;
    ASSERT_TRUE(CryptRc2::ReadFileToEncryptOrDecrypt(dat, back, CryptRc2::CRYPT_DECRYPT, kKey));
    EXPECT_EQ(back, plain);

    // Decrypting into a file is refused: no plaintext lands on disk.
    const QString plainOut = dir.filePath("plain.out");
    // With a QString destination, decrypting is refused outright, and the checks below show no
    // file is created.
    EXPECT_FALSE(CryptRc2::ReadFileToEncryptOrDecrypt(dat, plainOut, CryptRc2::CRYPT_DECRYPT, kKey));
    EXPECT_FALSE(QFile::exists(plainOut));

    // A missing input fails and writes nothing.
    EXPECT_FALSE(CryptRc2::ReadFileToEncryptOrDecrypt(dir.filePath("absent"), dir.filePath("x.dat"),
                                                      CryptRc2::CRYPT_ENCRYPT, kKey));
    // A missing input must not leave a destination file behind on the encrypt side, and must leave
    // the output empty on the decrypt side.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.dat")));
    EXPECT_FALSE(
        CryptRc2::ReadFileToEncryptOrDecrypt(dir.filePath("absent"), back, CryptRc2::CRYPT_DECRYPT, kKey));
    EXPECT_TRUE(back.isEmpty());
}

TEST(CryptRc2Test, EmptyFileRoundTrips)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath("empty.bin");
    const QString dat = dir.filePath("EMPTY.dat");
    ASSERT_TRUE(ziptest::writeFile(raw, QByteArray()));
    ASSERT_TRUE(CryptRc2::ReadFileToEncryptOrDecrypt(raw, dat, CryptRc2::CRYPT_ENCRYPT, kKey));
    // An empty file encrypts to header plus one chunk's overhead, the same length as the in-memory
    // empty case.
    EXPECT_EQ(QFileInfo(dat).size(), kHeader + kTag);
    QByteArray back("stale");
    EXPECT_TRUE(CryptRc2::ReadFileToEncryptOrDecrypt(dat, back, CryptRc2::CRYPT_DECRYPT, kKey));
    EXPECT_TRUE(back.isEmpty());
}

TEST(CryptRc2Test, KeyFromHex)
{
    const QString lower = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    EXPECT_EQ(CryptRc2::keyFromHex(lower), kKey);
    EXPECT_EQ(CryptRc2::keyFromHex(lower.toUpper()), kKey);
    // Refused inputs are: empty, 63 digits, 65 digits, a non-hex letter, a leading blank, and a
    // trailing "0x". Each gives an empty key, never a partial one.
    for (const QString &bad : {QString(), lower.left(63), lower + "0", lower.left(63) + "g",
                               QString(" ") + lower.left(63), lower.left(62) + "0x"})
        EXPECT_TRUE(CryptRc2::keyFromHex(bad).isEmpty()) << bad.toStdString();
}

} // namespace
