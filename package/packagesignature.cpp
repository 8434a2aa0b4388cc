/*
 * Implements the Ed25519 signature file with libsodium. sign and verify use detached signatures
 * over the raw description bytes. parse splits the one-line file, and decodeBase64 accepts only
 * one encoding per key or signature. fingerprint shortens a key for display. Each function that
 * calls into libsodium first checks sodiumReady, which sets the library up once and makes the call
 * fail rather than run uninitialised.
 */
#include "package/packagesignature.h"

#include <QCryptographicHash>
#include <QList>

#include <sodium.h>

namespace {

// The word that opens a written signature file and must open a parsed one.
const QByteArray kScheme = QByteArrayLiteral("ed25519");

bool sodiumReady()
{
    // Set up once for the process; the static's initialisation is thread-safe.
    static const bool ready = sodium_init() >= 0;
    return ready;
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
    // Fields are joined by single spaces and the line ends in a newline, the form parse splits.
    return kScheme + ' ' + publicKey.toBase64() + ' ' + signature.toBase64() + '\n';
}

QByteArray PackageSignature::decodeBase64(const QByteArray &text, int size, QString *problem)
{
    // AbortOnBase64DecodingErrors makes characters outside the alphabet fail instead of being
    // skipped.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        *problem = QStringLiteral("is not base64");
        return QByteArray();
    }
    if (decoded.decoded.size() != size) {
        *problem = QStringLiteral("holds %1 bytes instead of %2").arg(decoded.decoded.size()).arg(size);
        return QByteArray();
    }
    // One text per value: Qt's decoder also takes missing padding and stray bits in the
    // last character, which would let many texts stand for one key.
    if (decoded.decoded.toBase64() != text) {
        *problem = QStringLiteral("is not canonical base64 (padding required, unused bits zero)");
        return QByteArray();
    }
    return decoded.decoded;
}

bool PackageSignature::parse(const QByteArray &file, QByteArray *publicKey, QByteArray *signature,
                             QString *error)
{
    // simplified() drops the trailing newline and folds runs of whitespace, so tabs or doubled
    // blanks between fields are accepted.
    const QList<QByteArray> fields = file.simplified().split(' ');
    if (fields.size() != 3 || fields.at(0) != kScheme) {
        *error = QStringLiteral("%1 is not an \"ed25519 <key> <signature>\" line").arg(fileName());
        return false;
    }
    QString problem;
    *publicKey = decodeBase64(fields.at(1), PublicKeyBytes, &problem);
    if (publicKey->isEmpty()) {
        *error = QStringLiteral("the public key in %1 %2").arg(fileName(), problem);
        return false;
    }
    *signature = decodeBase64(fields.at(2), SignatureBytes, &problem);
    if (signature->isEmpty()) {
        *error = QStringLiteral("the signature in %1 %2").arg(fileName(), problem);
        return false;
    }
    return true;
}

bool PackageSignature::verify(const QByteArray &description, const QByteArray &signature,
                              const QByteArray &publicKey)
{
    // Wrong sizes are refused before libsodium reads fixed-length buffers from the arrays.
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
    // The arrays are resized to the key sizes before libsodium writes into them.
    publicKey->resize(PublicKeyBytes);
    secretKey->resize(SecretKeyBytes);
    return crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey->data()),
                               reinterpret_cast<unsigned char *>(secretKey->data())) == 0;
}

QString PackageSignature::fingerprint(const QByteArray &publicKey)
{
    // 8 bytes give 16 hex digits, written as four groups of four joined by colons.
    const QByteArray hex = QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(8).toHex();
    QString text;
    for (int i = 0; i < hex.size(); i += 4) {
        if (!text.isEmpty())
            text += QLatin1Char(':');
        text += QString::fromLatin1(hex.mid(i, 4));
    }
    return text;
}
