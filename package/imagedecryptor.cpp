/*
 * Reads encrypted ".dat" firmware images and returns their decrypted bytes in memory only. Every
 * entry point checks the name first and clears *ok, so each early return reports failure. The
 * key-less decryptImage fetches the key from the program configuration and hands over to the keyed
 * overload, which lets CryptRc2 read and decrypt the file in one call. decryptCheckedImage instead
 * reads the sealed bytes itself, hashes them, and decrypts those same bytes, so the hash check and
 * the decryption see identical data.
 */
#include "package/imagedecryptor.h"

#include "filecipher/cryptrc2.h"
#include "package/packagekey.h"
#include "package/packageverifier.h"
#include "platform/regularfile.h"

#include <QCryptographicHash>
#include <QDebug>

namespace {

// The suffix test is case-sensitive: "IMG.DAT" is refused.
bool isImageName(const QString &path)
{
    return !path.isEmpty() && path.endsWith(QLatin1String(".dat"));
}

} // namespace

QByteArray ImageDecryptor::decryptImage(const QString &path, bool *ok)
{
    if (ok)
        *ok = false;
    if (!isImageName(path))
        return QByteArray();
    // The key is fetched only once the name passed, and an empty key from a missing setting is
    // passed on unchanged.
    return decryptImage(path, PackageKey::fromProgramConfig(), ok);
}

QByteArray ImageDecryptor::decryptImage(const QString &path, const QByteArray &key, bool *ok)
{
    if (ok)
        *ok = false;
    if (!isImageName(path))
        return QByteArray();
    QByteArray image;
    if (!CryptRc2::ReadFileToEncryptOrDecrypt(path, image, CryptRc2::CRYPT_DECRYPT, key)) {
        qDebug() << "Decrypt file failed.";
        return QByteArray();
    }
    if (ok)
        *ok = true;
    return image;
}

// ok and changed are written without a null check, so both must point somewhere.
QByteArray ImageDecryptor::decryptCheckedImage(const QString &path, const QString &expectedSha256, bool *ok,
                                               bool *changed)
{
    *ok = false;
    *changed = false;
    if (!isImageName(path))
        return QByteArray();
    // A regular file only, never through a link, and never more than an image may hold.
    RegularFile file(path);
    QByteArray sealed;
    if (!file.isOpen() || !file.readAll(PackageVerifier::MaxImageBytes, &sealed)) {
        qWarning().noquote() << path << file.error();
        qDebug() << "Decrypt file failed.";
        return QByteArray();
    }
    // The expected hash is trimmed and lower-cased to match toHex's lower-case digits, so "
    // AB12\n" matches "ab12"; an empty expected hash skips the check.
    if (!expectedSha256.isEmpty() && QCryptographicHash::hash(sealed, QCryptographicHash::Sha256).toHex() !=
                                         expectedSha256.trimmed().toLower().toLatin1()) {
        qWarning().noquote() << QStringLiteral("%1 changed since its package was checked").arg(path);
        *changed = true;
        return QByteArray();
    }
    QByteArray image;
    // Decrypts the bytes already hashed, not a second read of the file.
    if (!CryptRc2::decrypt(sealed, PackageKey::fromProgramConfig(), image)) {
        qDebug() << "Decrypt file failed.";
        return QByteArray();
    }
    *ok = true;
    return image;
}
