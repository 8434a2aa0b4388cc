/*
 * Checks a package in two stages. First the signature file beside Config.xml is checked against a
 * PackageTrust's keys, then each offered image against its stated size and its SHA-256. The first
 * refusal returns with accepted false and its text. A signature by a trusted key sets isSigned,
 * and from then on every image must have a hash.
 */
#include "package/packageverifier.h"

#include "package/packagesignature.h"
#include "platform/regularfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Larger than any signature file; a bigger one is not read.
constexpr qint64 MaxSignatureFileBytes = 4096;

bool readSignatureFile(const QString &path, QByteArray *content, QString *error)
{
    RegularFile file(path);
    // A file that cannot be opened and one that cannot be read within MaxSignatureFileBytes both
    // end here, with RegularFile's reason after the signature file's name.
    if (!file.isOpen() || !file.readAll(MaxSignatureFileBytes, content)) {
        *error = QStringLiteral("%1 %2").arg(PackageSignature::fileName(), file.error());
        return false;
    }
    return true;
}

// The keys that could not be trusted, for a refusal they may explain; empty when none.
QString keyTrouble(const PackageTrust &trust)
{
    const QStringList problems = trust.keyProblems();
    // Two key problems "a" and "b" give " (a; b)", which is appended to the refusal.
    return problems.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problems.join(QStringLiteral("; ")));
}

} // namespace

namespace {

// SHA-256 of an open file in lower-case hex; empty when it cannot be read within maxBytes.
QString sha256Of(RegularFile &file, qint64 maxBytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Chunks go into the hash as read delivers them; a failed read gives the empty string, not a
    // partial hash.
    if (!file.read(maxBytes, [&hash](const char *data, qint64 size) {
            hash.addData(data, int(size));
            return true;
        }))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QString PackageVerifier::fileSha256(const QString &path, qint64 maxBytes)
{
    RegularFile file(path);
    return file.isOpen() ? sha256Of(file, maxBytes) : QString();
}

PackageVerifier::Verdict PackageVerifier::verify(const QByteArray &description, const QString &folder,
                                                 const QList<QString> &images,
                                                 const QMap<QString, QString> &hashes,
                                                 const PackageTrust &trust,
                                                 const QMap<QString, qint64> &sizes)
{
    Verdict verdict;
    const QDir dir(folder);
    const QString signaturePath = dir.filePath(PackageSignature::fileName());
    // A link counts as a signature even when it leads nowhere, so a dangling link is not taken for
    // an unsigned package and goes to readSignatureFile instead.
    if (QFileInfo::exists(signaturePath) || QFileInfo(signaturePath).isSymLink()) {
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
                               "%1); add the vendor's public key to %2 or its .pub file to %3")
                    .arg(PackageSignature::fingerprint(publicKey), PackageTrust::trustedKeysSetting(),
                         PackageTrust::systemKeyFolder()) +
                keyTrouble(trust);
            return verdict;
        }
        if (!PackageSignature::verify(description, signature, publicKey)) {
            verdict.refusal =
                QStringLiteral("the signature does not match Config.xml: the package was changed "
                               "after %1 signed it")
                    .arg(PackageTrust::signerName(*key));
            return verdict;
        }
        // Set only after the signature matched; the image loop relies on it to demand a hash for
        // every image.
        verdict.isSigned = true;
        verdict.signer = PackageTrust::signerName(*key);
    } else if (!trust.allowUnsigned()) {
        verdict.refusal = QStringLiteral("the package is not signed (no %1) and %2")
                              .arg(PackageSignature::fileName(), trust.unsignedRefusal()) +
                          keyTrouble(trust);
        return verdict;
    }

    static const QRegularExpression sha256Text(QStringLiteral("^[0-9a-fA-F]{64}$"));
    for (const QString &image : images) {
        // What the file is, before a byte of it is read.
        RegularFile file(dir.filePath(image));
        // A missing image passes this check. Any other file that is not open (per the header, a
        // link, a FIFO or a device) is refused before a byte is read.
        if (!file.isOpen() && !file.isMissing()) {
            verdict.refusal = QStringLiteral("the image %1 %2").arg(image, file.error());
            return verdict;
        }
        // The stated size bounds the read; without one, the bound is MaxImageBytes, 67108864
        // bytes.
        const qint64 bound = sizes.value(image, MaxImageBytes);
        if (file.isOpen() && sizes.contains(image) && file.size() != sizes.value(image)) {
            verdict.refusal = QStringLiteral("the image %1 holds %2 bytes, but Config.xml states %3")
                                  .arg(image)
                                  .arg(file.size())
                                  .arg(sizes.value(image));
            return verdict;
        }
        // A stated size was already matched exactly above, so this refuses only an image with no
        // stated size above MaxImageBytes, such as 70000000 bytes.
        if (file.isOpen() && file.size() > bound) {
            verdict.refusal =
                QStringLiteral("the image %1 holds %2 bytes, more than the %3 an image may hold")
                    .arg(image)
                    .arg(file.size())
                    .arg(bound);
            return verdict;
        }
        const QString expected = hashes.value(image).trimmed();
        if (expected.isEmpty()) {
            // An unsigned package without a hash for the image skips it, even when the file is
            // missing.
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
        // A missing image that does have a hash gives an empty actual and is refused here as
        // unreadable.
        const QString actual = file.isOpen() ? sha256Of(file, bound) : QString();
        if (actual.isEmpty()) {
            verdict.refusal = QStringLiteral("the image %1 that Config.xml lists cannot be read").arg(image);
            return verdict;
        }
        // The expected text may be in upper case; sha256Of writes lower case, so both sides are
        // compared in lower case.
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
