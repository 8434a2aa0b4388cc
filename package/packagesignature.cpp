#include "package/packagesignature.h"

#include <QCryptographicHash>
#include <QList>

#include <sodium.h>

namespace {

const QByteArray kScheme = QByteArrayLiteral("ed25519");

bool sodiumReady()
{
    // Set up once for the process; the static's initialisation is thread-safe.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray strictBase64(const QByteArray &text, int size)
{
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return QByteArray();
    return decoded.decoded;
}

} // namespace

QByteArray PackageSignature::sign(const QByteArray &description, const QByteArray &secretKey)
{
    if (secretKey.size() != SecretKeyBytes || !sodiumReady())
        return QByteArray();
    QByteArray signature(SignatureBytes, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(description.constData()),
                         static_cast<unsigned long long>(description.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    // The secret key ends with its public key.
    const QByteArray publicKey = secretKey.right(PublicKeyBytes);
    return kScheme + ' ' + publicKey.toBase64() + ' ' + signature.toBase64() + '\n';
}

bool PackageSignature::parse(const QByteArray &file, QByteArray *publicKey, QByteArray *signature,
                             QString *error)
{
    const QList<QByteArray> fields = file.simplified().split(' ');
    if (fields.size() != 3 || fields.at(0) != kScheme) {
        *error = QStringLiteral("%1 is not an \"ed25519 <key> <signature>\" line").arg(fileName());
        return false;
    }
    *publicKey = strictBase64(fields.at(1), PublicKeyBytes);
    *signature = strictBase64(fields.at(2), SignatureBytes);
    if (publicKey->isEmpty() || signature->isEmpty()) {
        *error = QStringLiteral("%1 holds a key or signature of the wrong form").arg(fileName());
        return false;
    }
    return true;
}

bool PackageSignature::verify(const QByteArray &description, const QByteArray &signature,
                              const QByteArray &publicKey)
{
    if (signature.size() != SignatureBytes || publicKey.size() != PublicKeyBytes || !sodiumReady())
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(description.constData()),
                                       static_cast<unsigned long long>(description.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

bool PackageSignature::generateKeyPair(QByteArray *publicKey, QByteArray *secretKey)
{
    if (!sodiumReady())
        return false;
    publicKey->resize(PublicKeyBytes);
    secretKey->resize(SecretKeyBytes);
    return crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey->data()),
                               reinterpret_cast<unsigned char *>(secretKey->data())) == 0;
}

QString PackageSignature::fingerprint(const QByteArray &publicKey)
{
    const QByteArray hex = QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(8).toHex();
    QString text;
    for (int i = 0; i < hex.size(); i += 4) {
        if (!text.isEmpty())
            text += QLatin1Char(':');
        text += QString::fromLatin1(hex.mid(i, 4));
    }
    return text;
}
