#pragma once

#include <QByteArray>
#include <QString>

// Encrypts and decrypts firmware image files with a 32-byte key (XChaCha20-Poly1305
// secret stream). File layout, all integers little-endian:
//   0..7    magic "KSTRLIMG"
//   8..9    format version (1)
//   10..33  secret-stream header (random per file)
//   34..    chunks: 65536 bytes of image + 17 bytes of tag and MAC each; the last chunk
//           is shorter or equal, carries the FINAL tag and may hold no image byte at all
// Bytes 0..9 are authenticated with every chunk. A changed byte anywhere, a cut file or
// a wrong key fails the whole decryption and no plaintext is handed out.
// Stateless; every call may run on any thread.
class CryptRc2
{
public:
    enum CRYPTSTYLE
    {
        CRYPT_ENCRYPT = 0,
        CRYPT_DECRYPT = 1
    };

    static constexpr int KeyBytes = 32;
    static constexpr int ChunkBytes = 65536;
    static constexpr int FormatVersion = 1;
    // Magic, version and stream header.
    static constexpr int HeaderBytes = 34;
    // Tag byte and MAC added to every chunk.
    static constexpr int ChunkOverheadBytes = 17;

    // Reads inFile whole and encrypts or decrypts it into out. Decryption fills out only
    // after the final chunk verified; on any failure out is left empty and false returned.
    static bool ReadFileToEncryptOrDecrypt(const QString &inFile, QByteArray &out, CRYPTSTYLE style,
                                           const QByteArray &key);
    // Encrypts inFile into outFile (written under a temporary name beside it, then renamed
    // over it, so a failed call leaves no half file). CRYPT_DECRYPT is refused: decrypted
    // images are handed out in memory only, never written to disk.
    static bool ReadFileToEncryptOrDecrypt(const QString &inFile, const QString &outFile, CRYPTSTYLE style,
                                           const QByteArray &key);

    // The same on bytes in memory.
    static bool encrypt(const QByteArray &plain, const QByteArray &key, QByteArray &sealed);
    static bool decrypt(const QByteArray &sealed, const QByteArray &key, QByteArray &plain);

    // The key written as exactly 64 hex digits (either case); empty for any other text.
    static QByteArray keyFromHex(const QString &hex);
};
