/*
 * Seals a byte buffer with libsodium's XChaCha20-Poly1305 secret stream, and opens it again. The
 * sealed form is a 10-byte prefix, a stream header, and then fixed-size chunks. encrypt and
 * decrypt build the same prefix and pass it as additional data to every chunk, so a changed magic
 * or version byte fails verification as well. The in-memory ReadFileToEncryptOrDecrypt reads the
 * whole input and hands it to encrypt or decrypt. The file-to-file overload reuses it and writes
 * sealed output only. Helpers initialise libsodium once, check the key length and zero buffers
 * that held plaintext.
 */
#include "filecipher/cryptrc2.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <sodium.h>

namespace {

const char kMagic[8] = {'K', 'S', 'T', 'R', 'L', 'I', 'M', 'G'};
// The prefix is 8 magic bytes plus 2 version bytes, so the secret-stream header starts at offset
// 10.
constexpr int kPrefixBytes = 10; // magic and version, authenticated with every chunk

// These asserts tie the public size constants to libsodium's own, so a mismatch stops the build
// instead of shifting every offset.
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == CryptRc2::KeyBytes, "key size");
static_assert(kPrefixBytes + crypto_secretstream_xchacha20poly1305_HEADERBYTES == CryptRc2::HeaderBytes,
              "header size");
static_assert(crypto_secretstream_xchacha20poly1305_ABYTES == CryptRc2::ChunkOverheadBytes, "chunk overhead");

bool sodiumReady()
{
    // sodium_init is safe to call again and from several threads; 1 means already done.
    static const bool ready = sodium_init() >= 0;
    // ready is computed once, so after a failed initialisation this warning repeats on each later
    // call.
    if (!ready)
        qWarning() << "CryptRc2: libsodium could not be initialised";
    return ready;
}

bool keyUsable(const QByteArray &key)
{
    if (key.size() == CryptRc2::KeyBytes)
        return true;
    qWarning() << "CryptRc2: the image key must be" << CryptRc2::KeyBytes << "bytes, got" << key.size();
    return false;
}

QByteArray prefix()
{
    QByteArray p(kMagic, sizeof kMagic);
    // The version is stored little-endian, low byte first: version 1 gives the bytes 01 00.
    p.append(char(CryptRc2::FormatVersion & 0xFF));
    p.append(char((CryptRc2::FormatVersion >> 8) & 0xFF));
    return p;
}

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

bool readWhole(const QString &path, QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "CryptRc2: cannot open" << path << ":" << file.errorString();
        return false;
    }
    content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qWarning() << "CryptRc2: cannot read" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

void wipe(QByteArray &a)
{
    if (!a.isEmpty())
        sodium_memzero(a.data(), size_t(a.size()));
    a.clear();
}

} // namespace

bool CryptRc2::encrypt(const QByteArray &plain, const QByteArray &key, QByteArray &sealed)
{
    sealed.clear();
    if (!sodiumReady() || !keyUsable(key))
        return false;
    const QByteArray ad = prefix();
    // An empty input still gets one chunk, an empty FINAL one, giving 34 + 17 = 51 bytes. For
    // 65537 bytes: 2 chunks, so 34 + 65537 + 2·17 = 65605 bytes.
    const qint64 chunks = plain.isEmpty() ? 1 : (plain.size() + ChunkBytes - 1) / ChunkBytes;
    QByteArray out;
    out.resize(int(HeaderBytes + plain.size() + chunks * ChunkOverheadBytes));
    memcpy(out.data(), ad.constData(), size_t(ad.size()));

    crypto_secretstream_xchacha20poly1305_state state;
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    // init_push writes the random stream header right after the prefix; the chunks follow at
    // HeaderBytes.
    crypto_secretstream_xchacha20poly1305_init_push(&state, dst + kPrefixBytes, bytes(key));
    dst += HeaderBytes;
    for (qint64 i = 0; i < chunks; ++i) {
        const qint64 offset = i * ChunkBytes;
        const qint64 length = qMin<qint64>(ChunkBytes, plain.size() - offset);
        // Only the last chunk carries TAG_FINAL; decrypt relies on this to tell a cut file from
        // appended data.
        const bool last = i == chunks - 1;
        unsigned long long written = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, dst, &written, bytes(plain) + offset,
                                                   (unsigned long long)length, bytes(ad),
                                                   (unsigned long long)ad.size(),
                                                   last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                        : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        dst += written;
    }
    // The state holds key-derived secrets, so it is zeroed before it leaves scope.
    sodium_memzero(&state, sizeof state);
    sealed = out;
    return true;
}

bool CryptRc2::decrypt(const QByteArray &sealed, const QByteArray &key, QByteArray &plain)
{
    plain.clear();
    if (!sodiumReady() || !keyUsable(key))
        return false;
    const QByteArray ad = prefix();
    // The shortest valid input is the header plus one empty final chunk: 34 + 17 = 51 bytes.
    if (sealed.size() < HeaderBytes + ChunkOverheadBytes) {
        qWarning() << "CryptRc2: encrypted image too short:" << sealed.size() << "bytes";
        return false;
    }
    if (memcmp(sealed.constData(), kMagic, sizeof kMagic) != 0) {
        qWarning() << "CryptRc2: not an encrypted image (magic differs)";
        return false;
    }
    const int version = quint8(sealed[8]) | (quint8(sealed[9]) << 8);
    if (version != FormatVersion) {
        qWarning() << "CryptRc2: unsupported image format version" << version;
        return false;
    }

    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, bytes(sealed) + kPrefixBytes, bytes(key)) !=
        0) {
        qWarning() << "CryptRc2: invalid stream header";
        return false;
    }
    const qint64 body = sealed.size() - HeaderBytes;
    const qint64 fullChunk = ChunkBytes + ChunkOverheadBytes;
    // Rounds up: a body of 65553 + 17 bytes gives 2 chunks, the second an empty final chunk of 17
    // bytes.
    const qint64 chunks = (body + fullChunk - 1) / fullChunk;
    // The last chunk must hold at least its 17 overhead bytes. A body of 65553 + 10 leaves a
    // 10-byte tail and is refused here, before any pull.
    if (body - (chunks - 1) * fullChunk < ChunkOverheadBytes) {
        qWarning() << "CryptRc2: encrypted image cut inside a chunk";
        return false;
    }
    QByteArray out;
    // Each chunk shrinks by exactly ChunkOverheadBytes, so once all chunks verify, the produced
    // lengths fill out exactly.
    out.resize(int(body - chunks * ChunkOverheadBytes));
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    const unsigned char *src = bytes(sealed) + HeaderBytes;
    bool ok = true;
    // The loop stops after the first failing chunk. src and dst still advance, but nothing more is
    // pulled.
    for (qint64 i = 0; i < chunks && ok; ++i) {
        const qint64 length = qMin(fullChunk, body - i * fullChunk);
        const bool last = i == chunks - 1;
        unsigned long long produced = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, dst, &produced, &tag, src,
                                                       (unsigned long long)length, bytes(ad),
                                                       (unsigned long long)ad.size()) != 0) {
            qWarning() << "CryptRc2: chunk" << i << "failed verification (wrong key or changed file)";
            ok = false;
        } else if (last != (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL)) {
            // A final tag before the end means bytes were appended; none at the end, a cut file.
            qWarning() << "CryptRc2:"
                       << (last ? "encrypted image is cut short" : "data after the final chunk");
            ok = false;
        }
        src += length;
        dst += produced;
    }
    sodium_memzero(&state, sizeof state);
    // Earlier chunks may already have been decrypted into out, so it is zeroed before returning
    // false; plain stays empty.
    if (!ok) {
        wipe(out);
        return false;
    }
    plain = out;
    return true;
}

bool CryptRc2::ReadFileToEncryptOrDecrypt(const QString &inFile, QByteArray &out, CRYPTSTYLE style,
                                          const QByteArray &key)
{
    out.clear();
    QByteArray content;
    if (!readWhole(inFile, content))
        return false;
    // Only the encryption input is plaintext and gets wiped; a decryption input is ciphertext and
    // is left as read.
    const bool ok = style == CRYPT_ENCRYPT ? encrypt(content, key, out) : decrypt(content, key, out);
    if (style == CRYPT_ENCRYPT)
        wipe(content);
    if (!ok)
        qWarning() << "CryptRc2:" << (style == CRYPT_ENCRYPT ? "encrypting" : "decrypting") << inFile
                   << "failed";
    return ok;
}

bool CryptRc2::ReadFileToEncryptOrDecrypt(const QString &inFile, const QString &outFile, CRYPTSTYLE style,
                                          const QByteArray &key)
{
    // Only sealed bytes ever reach disk; decrypted images stay in memory.
    if (style != CRYPT_ENCRYPT) {
        qWarning() << "CryptRc2: decrypted images are not written to files";
        return false;
    }
    QByteArray sealed;
    if (!ReadFileToEncryptOrDecrypt(inFile, sealed, style, key))
        return false;
    QSaveFile file(outFile);
    // QSaveFile writes to a temporary file and only commit() puts it in place, so any failure here
    // leaves outFile untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(sealed) != sealed.size() || !file.commit()) {
        qWarning() << "CryptRc2: cannot write" << outFile << ":" << file.errorString();
        return false;
    }
    return true;
}

QByteArray CryptRc2::keyFromHex(const QString &hex)
{
    // A valid key is exactly 64 hex characters. The character check below is needed because
    // QByteArray::fromHex skips invalid characters and would return a shorter key.
    if (hex.size() != 2 * KeyBytes)
        return QByteArray();
    for (const QChar c : hex) {
        const bool digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit)
            return QByteArray();
    }
    return QByteArray::fromHex(hex.toLatin1());
}
