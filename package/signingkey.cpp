/*
 * Creates and reads a signer's key files. generate checks the name, has PackageSignature make a
 * pair, and writes the owner-only secret file before the public entry; it removes the secret file
 * again when the public one fails. readSecretKey parses the secret file back, and secret bytes are
 * overwritten by wipe once used.
 */
#include "package/signingkey.h"

#include "package/packagesignature.h"
#include "package/packagetrust.h"
#include "platform/privatefile.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QByteArray kSecretTag = QByteArrayLiteral("kestrel-ed25519-secret-key");
// Far larger than a key file; anything bigger is not one.
constexpr qint64 MaxKeyFileBytes = 4096;

// Overwrites the bytes before they are released.
void wipe(QByteArray &bytes)
{
    // The volatile pointer keeps the zeroing stores from being dropped as dead before clear.
    volatile char *p = bytes.data();
    for (int i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

} // namespace

bool SigningKey::generate(const QString &prefix, const QString &name, QString *publicEntry,
                          QStringList *written, QString *error)
{
    // The name is checked before any file is made, so a refused name leaves nothing behind.
    if (!PackageTrust::isUsableName(name)) {
        // The name is not echoed: it may hold the very characters that change a terminal line.
        *error = QStringLiteral("the key name may not hold , : ; \" \\, control, format or bidirectional "
                                "characters, line or paragraph separators, blanks at its ends or a leading @ "
                                "(it would not come back unchanged from the trust list)");
        return false;
    }
    const QString secretPath = prefix + secretKeySuffix();
    const QString publicPath = prefix + publicKeySuffix();
    // An existing PREFIX.pub stops the run before a key pair is made.
    if (QFile::exists(publicPath)) {
        *error = QStringLiteral("%1 exists already; choose another prefix").arg(publicPath);
        return false;
    }
    QByteArray publicKey;
    QByteArray secretKey;
    if (!PackageSignature::generateKeyPair(&publicKey, &secretKey)) {
        *error = QStringLiteral("the key pair could not be made (libsodium unavailable)");
        return false;
    }
    QByteArray secretLine = kSecretTag + ' ' + secretKey.toBase64() + '\n';
    const bool secretWritten = PrivateFile::create(secretPath, secretLine, error);
    // Both buffers are wiped whether or not the write succeeded.
    wipe(secretLine);
    wipe(secretKey);
    if (!secretWritten)
        return false;

    *publicEntry = PackageTrust::keyText(name, publicKey);
    // QSaveFile writes to a temporary file and renames it on commit, so PREFIX.pub never appears
    // half written.
    QSaveFile pub(publicPath);
    const QByteArray line = publicEntry->toUtf8() + '\n';
    if (!pub.open(QIODevice::WriteOnly) || pub.write(line) != line.size() || !pub.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(publicPath, pub.errorString());
        // A failed run thus leaves no secret key without its .pub, and written stays untouched.
        QFile::remove(secretPath);
        return false;
    }
    written->append(secretPath);
    written->append(publicPath);
    return true;
}

QByteArray SigningKey::readSecretKey(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the secret key %1: %2").arg(path, file.errorString());
        return QByteArray();
    }
    QByteArray content = file.read(MaxKeyFileBytes);
    // simplified() folds the line end and runs of blanks, so "kestrel-ed25519-secret-key
    // <base64>\n" splits into exactly two fields; any other shape leaves key empty.
    const QList<QByteArray> fields = content.simplified().split(' ');
    QByteArray key;
    QString problem;
    if (fields.size() == 2 && fields.at(0) == kSecretTag)
        key = PackageSignature::decodeBase64(fields.at(1), PackageSignature::SecretKeyBytes, &problem);
    wipe(content);
    // An empty problem means the tag or the field count was wrong; otherwise decodeBase64's own
    // text follows the path.
    if (key.isEmpty())
        *error = problem.isEmpty()
                     ? QStringLiteral("%1 is not a secret key written by kestrel-pack --gen-key").arg(path)
                     : QStringLiteral("the secret key in %1 %2").arg(path, problem);
    return key;
}
