/*
 * Parses an upgrade package's Config.xml into a PackageDescription and decides whether the package
 * may be used. The file is read once through RegularFile under a byte bound and parsed with Qt
 * DOM. Each FileInfo yields an image name with its module code, hash, size and version.
 * refusalOfParts and PackageVerifier must both pass before the collected maps are copied into the
 * description. Every failure goes through refuse, which records the reason, logs a warning and
 * returns an empty map; a missing file is the one empty result that leaves description.refusal
 * empty.
 */
#include "package/packagereader.h"

#include "datamodel/cardcatalogue.h"
#include "package/packageentry.h"
#include "package/packageverifier.h"
#include "platform/regularfile.h"
#include "systemcontrol/shared/commontype.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

QMap<QString, QString> PackageReader::readPackageDescription(const QString &path,
                                                             PackageDescription &description)
{
    // Builds the trust from the program configuration on every call, so changed settings or key
    // folders apply to the next read.
    return readPackageDescription(path, description, PackageTrust::fromProgramConfig());
}

QMap<QString, QString> PackageReader::readPackageDescription(const QString &path,
                                                             PackageDescription &description,
                                                             const PackageTrust &trust)
{
    // Results are gathered in locals and copied into description only after verification passes,
    // so a refused package leaves files, hashes, sizes and versions empty.
    QMap<QString, QString> files;
    QMap<QString, QString> hashes;
    QMap<QString, qint64> sizes;
    QMap<QString, QString> versions;
    // Everything except packageVersion and moduleId is reset first, so a reused description never
    // keeps an earlier package's files or signer after a failed read.
    description.descriptionPath = path;
    description.files.clear();
    description.hashes.clear();
    description.sizes.clear();
    description.versions.clear();
    description.descriptionFolder.clear();
    description.refusal.clear();
    description.isSigned = false;
    description.signer.clear();
    const QString name = descriptionFileName();
    // Returns an empty map, not the partial one, so no caller can act on images from a refused
    // package.
    auto refuse = [&](const QString &why) {
        description.refusal = why;
        qWarning().noquote() << "package unusable:" << path << ":" << why;
        return QMap<QString, QString>();
    };

    // Only a regular file is read, never through a link, never more than the bound: a
    // "Config.xml" linked to /dev/zero or made a FIFO is refused before it is read.
    RegularFile file(path);
    if (!file.isOpen()) {
        qDebug().noquote() << path << QStringLiteral("打开失败");
        // Missing is not a refusal: the map is empty and refusal stays empty, unlike every other
        // failure below.
        if (file.isMissing())
            return files;
        return refuse(name + QLatin1Char(' ') + file.error());
    }
    // Set only once the file has opened; the verifier is given the same folder to find the images
    // and the signature.
    description.descriptionFolder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    qDebug().noquote() << "package description folder:" << description.descriptionFolder;

    // Read once: the signature is checked on the very bytes that are parsed.
    QByteArray content;
    if (!file.readAll(MaxDescriptionBytes, &content))
        return refuse(name + QLatin1Char(' ') + file.error());
    // Whitespace-only content is refused as empty before the XML parser sees it.
    if (content.trimmed().isEmpty())
        return refuse(QStringLiteral("%1 is empty").arg(name));
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    if (!doc.setContent(content, &error, &line, &column))
        return refuse(QStringLiteral("%1 is not well-formed XML: %2 at line %3, column %4")
                          .arg(name, error)
                          .arg(line)
                          .arg(column));

    // The root element is the only top-level element in practice; any other is read alike.
    for (QDomNode node = doc.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement top = node.toElement();
        if (top.isNull())
            continue;
        // Children are read in order, so a later EndSendCmd or ModuleID overwrites an earlier one.
        for (QDomElement child = top.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            const QString tag = child.tagName();
            if (tag == QLatin1String("FileInfo")) {
                QString why;
                // A refused FileName aborts the whole read; entries already collected are dropped
                // with the locals.
                if (!readFileInfo(child, files, hashes, sizes, versions, &why))
                    return refuse(why);
            } else if (tag == QLatin1String("EndSendCmd"))
                readEndSendCmd(child, description.packageVersion);
            else if (tag == QLatin1String("ModuleID"))
                description.moduleId = child.text();
        }
    }
    // Checked before PackageVerifier runs, so a package with two images for one part is refused on
    // its names alone.
    const QString parts = refusalOfParts(files.keys());
    if (!parts.isEmpty())
        return refuse(parts);
    // The verifier gets the exact bytes that were parsed, so what is checked and what is used
    // cannot differ.
    const PackageVerifier::Verdict verdict =
        PackageVerifier::verify(content, QFileInfo(path).absolutePath(), files.keys(), hashes, trust, sizes);
    if (!verdict.accepted) {
        description.refusal = verdict.refusal;
        qWarning().noquote() << "package refused:" << path << ":" << description.refusal;
        return QMap<QString, QString>();
    }
    description.isSigned = verdict.isSigned;
    description.signer = verdict.signer;
    qDebug().noquote() << "package"
                       << (verdict.isSigned ? "signed by " + verdict.signer : QStringLiteral("unsigned"));
    description.files = files;
    description.hashes = hashes;
    description.sizes = sizes;
    description.versions = versions;
    return files;
}

QString PackageReader::refusalOfFileName(const QString &fileName)
{
    // Only the exact names "." and ".." are refused here; names like "..." or "a..b" hold no
    // separator and pass.
    if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QStringLiteral("FileName \"%1\" names a folder, not a file").arg(fileName);
    // Separators of either system, and the drive or stream colon of Windows.
    for (const QChar c : fileName) {
        // A NUL character is refused along with the separators.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.isNull())
            return QStringLiteral("FileName \"%1\" is not a plain file name in the package folder")
                .arg(fileName);
    }
    return QString();
}

QString PackageReader::refusalOfParts(const QList<QString> &fileNames)
{
    QMap<int, QStringList> byPart;
    for (const QString &fileName : fileNames) {
        // Files that map to no known part are not grouped and so never conflict.
        const int part = PackageEntry::partTypeOfFileName(fileName);
        if (part != CommonType::Unknow)
            byPart[part].append(fileName);
    }
    // QMap iterates in ascending part value, so with several conflicting parts the lowest is
    // reported, e.g. "2 images for <part>: A.bin and B.bin; …".
    for (auto it = byPart.cbegin(); it != byPart.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        QStringList names = it.value();
        // Only the copy loses its last name, so the count still comes from the full list while the
        // text joins the rest with commas and puts "and" before the last.
        const QString last = names.takeLast();
        return QStringLiteral("%1 images for %2: %3 and %4; a package holds one image per part")
            .arg(it.value().size())
            .arg(CardCatalogue::partName(it.key()), names.join(QStringLiteral(", ")), last);
    }
    return QString();
}

bool PackageReader::readFileInfo(const QDomElement &fileInfo, QMap<QString, QString> &files,
                                 QMap<QString, QString> &hashes, QMap<QString, qint64> &sizes,
                                 QMap<QString, QString> &versions, QString *refusal)
{
    // FileName has to come first: a CommandConfig before it has no file to belong to.
    QString fileName;
    // Sha256, Size and Version are taken once per FileInfo, as its first such children, and apply
    // to whichever file gets a code in it.
    const QDomElement sha256 = fileInfo.firstChildElement(QStringLiteral("Sha256"));
    const QDomElement size = fileInfo.firstChildElement(QStringLiteral("Size"));
    const QDomElement version = fileInfo.firstChildElement(QStringLiteral("Version"));
    for (QDomElement child = fileInfo.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // Each FileName replaces the pending one; a name whose CommandConfig yields no code adds
        // nothing.
        if (child.tagName() == QLatin1String("FileName")) {
            fileName = child.text();
            qDebug().noquote() << "package file:" << fileName;
            *refusal = refusalOfFileName(fileName);
            if (!refusal->isEmpty())
                return false;
        } else if (child.tagName() == QLatin1String("CommandConfig") && !fileName.isEmpty()) {
            for (QDomElement data = child.firstChildElement(QStringLiteral("Data")); !data.isNull();
                 data = data.nextSiblingElement(QStringLiteral("Data"))) {
                // A Data of "0" is skipped and the next Data is tried; the first other one becomes
                // the code with dashes removed, e.g. "12-34" gives "1234".
                if (data.text() == QLatin1String("0"))
                    continue;
                QString code = data.text();
                code.remove(QLatin1Char('-'));
                qDebug().noquote() << "package module code:" << code;
                files.insert(fileName, code);
                // A FileInfo without Sha256, Size or Version removes that entry left by an earlier
                // FileInfo of the same name, so the last one seen sets all four maps.
                if (!sha256.isNull())
                    hashes.insert(fileName, sha256.text());
                else
                    hashes.remove(fileName);
                if (!size.isNull()) {
                    bool number = false;
                    // Blanks around the number are allowed: " 1024 " gives 1024, while "-1" or
                    // "1k" refuses the package.
                    const qint64 bytes = size.text().trimmed().toLongLong(&number);
                    if (!number || bytes < 0) {
                        *refusal = QStringLiteral("Config.xml gives \"%1\" as the size of %2, which is "
                                                  "not a number of bytes")
                                       .arg(size.text(), fileName);
                        return false;
                    }
                    sizes.insert(fileName, bytes);
                } else {
                    sizes.remove(fileName);
                }
                // An empty Version names none: the part's version stays unknown.
                const QString versionText = version.isNull() ? QString() : version.text().trimmed();
                if (!versionText.isEmpty())
                    versions.insert(fileName, versionText);
                else
                    versions.remove(fileName);
                // Clearing the name makes any further CommandConfig in this FileInfo ignored until
                // another FileName; break stops at the first code.
                fileName.clear();
                break;
            }
        }
    }
    return true;
}

void PackageReader::readEndSendCmd(const QDomElement &endSendCmd, QString &packageVersion)
{
    for (QDomElement config = endSendCmd.firstChildElement(QStringLiteral("CommandConfig")); !config.isNull();
         config = config.nextSiblingElement(QStringLiteral("CommandConfig"))) {
        bool named = false;
        for (QDomElement child = config.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("CmdName")) {
                // A CommandConfig with any other name is left at once; a Data before CmdName is
                // ignored because named is still false.
                if (child.text() != QLatin1String("OverallVersionAndRemark"))
                    break;
                named = true;
            } else if (child.tagName() == QLatin1String("Data") && named) {
                // Only the first Data after the name counts; a later matching CommandConfig
                // overwrites the version.
                packageVersion = child.text();
                break;
            }
        }
    }
}
