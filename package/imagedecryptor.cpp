#include "package/imagedecryptor.h"

#include "filecipher/cryptrc2.h"
#include "package/packagekey.h"

#include <QDebug>

namespace {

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
