#include "package/packageverifier.h"

#include "package/packagesignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Larger than any signature file; a bigger one is not read.
constexpr qint64 MaxSignatureFileBytes = 4096;

bool readSignatureFile(const QString &path, QByteArray *content, QString *error)
{
    QFile file(path);
    if (file.size() > MaxSignatureFileBytes) {
        *error = QStringLiteral("%1 is too large to be a signature").arg(PackageSignature::fileName());
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("%1 cannot be read: %2").arg(PackageSignature::fileName(), file.errorString());
        return false;
    }
    *content = file.read(MaxSignatureFileBytes);
    return true;
}

} // namespace

QString PackageVerifier::fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

PackageVerifier::Verdict PackageVerifier::verify(const QByteArray &description, const QString &folder,
                                                 const QList<QString> &images,
                                                 const QMap<QString, QString> &hashes,
                                                 const PackageTrust &trust)
{
    Verdict verdict;
    const QDir dir(folder);
    const QString signaturePath = dir.filePath(PackageSignature::fileName());
    if (QFile::exists(signaturePath)) {
        QByteArray content;
        QByteArray publicKey;
        QByteArray signature;
        if (!readSignatureFile(signaturePath, &content, &verdict.refusal) ||
            !PackageSignature::parse(content, &publicKey, &signature, &verdict.refusal))
            return verdict;
        const PackageTrust::Key *key = trust.find(publicKey);
        if (!key) {
            verdict.refusal =
                QStringLiteral("the package is signed with a key that is not trusted (fingerprint "
                               "%1); add the vendor's public key to %2")
                    .arg(PackageSignature::fingerprint(publicKey), PackageTrust::trustedKeysSetting());
            return verdict;
        }
        if (!PackageSignature::verify(description, signature, publicKey)) {
            verdict.refusal =
                QStringLiteral("the signature does not match Config.xml: the package was changed "
                               "after %1 signed it")
                    .arg(PackageTrust::signerName(*key));
            return verdict;
        }
        verdict.isSigned = true;
        verdict.signer = PackageTrust::signerName(*key);
    } else if (!trust.allowUnsigned()) {
        verdict.refusal = QStringLiteral("the package is not signed (no %1) and %2 is false")
                              .arg(PackageSignature::fileName(), PackageTrust::allowUnsignedSetting());
        return verdict;
    }

    static const QRegularExpression sha256Text(QStringLiteral("^[0-9a-fA-F]{64}$"));
    for (const QString &image : images) {
        const QString expected = hashes.value(image).trimmed();
        if (expected.isEmpty()) {
            if (!verdict.isSigned)
                continue;
            verdict.refusal =
                QStringLiteral("Config.xml is signed but names no SHA-256 for the image %1").arg(image);
            return verdict;
        }
        if (!sha256Text.match(expected).hasMatch()) {
            verdict.refusal =
                QStringLiteral("Config.xml gives \"%1\" as SHA-256 of %2, which is not 64 hex digits")
                    .arg(expected, image);
            return verdict;
        }
        const QString actual = fileSha256(dir.filePath(image));
        if (actual.isEmpty()) {
            verdict.refusal = QStringLiteral("the image %1 that Config.xml lists cannot be read").arg(image);
            return verdict;
        }
        if (actual != expected.toLower()) {
            verdict.refusal =
                QStringLiteral(
                    "the image %1 differs from Config.xml (SHA-256 %2, expected %3): it was changed")
                    .arg(image, actual, expected.toLower());
            return verdict;
        }
    }
    verdict.accepted = true;
    return verdict;
}
