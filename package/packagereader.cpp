#include "package/packagereader.h"

#include "package/packageverifier.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

QMap<QString, QString> PackageReader::readPackageDescription(const QString &path,
                                                             PackageDescription &description)
{
    return readPackageDescription(path, description, PackageTrust::fromProgramConfig());
}

QMap<QString, QString> PackageReader::readPackageDescription(const QString &path,
                                                             PackageDescription &description,
                                                             const PackageTrust &trust)
{
    QMap<QString, QString> files;
    QMap<QString, QString> hashes;
    description.descriptionPath = path;
    description.files.clear();
    description.descriptionFolder.clear();
    description.refusal.clear();
    description.isSigned = false;
    description.signer.clear();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << path << QStringLiteral("打开失败");
        return files;
    }
    description.descriptionFolder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
    qDebug().noquote() << "package description folder:" << description.descriptionFolder;

    // Read once: the signature is checked on the very bytes that are parsed.
    const QByteArray content = file.readAll();
    file.close();
    QDomDocument doc;
    QString error;
    int line = 0;
    if (!doc.setContent(content, &error, &line)) {
        qDebug().noquote() << "package description not well-formed:" << path << "line" << line << error;
        return files;
    }

    // The root element is the only top-level element in practice; any other is read alike.
    for (QDomNode node = doc.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement top = node.toElement();
        if (top.isNull())
            continue;
        for (QDomElement child = top.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            const QString tag = child.tagName();
            if (tag == QLatin1String("FileInfo")) {
                if (!readFileInfo(child, files, hashes, &description.refusal)) {
                    qWarning().noquote() << "package unusable:" << path << ":" << description.refusal;
                    return QMap<QString, QString>();
                }
            } else if (tag == QLatin1String("EndSendCmd"))
                readEndSendCmd(child, description.packageVersion);
            else if (tag == QLatin1String("ModuleID"))
                description.moduleId = child.text();
        }
    }
    const PackageVerifier::Verdict verdict =
        PackageVerifier::verify(content, QFileInfo(path).absolutePath(), files.keys(), hashes, trust);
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
    return files;
}

QString PackageReader::refusalOfFileName(const QString &fileName)
{
    if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QStringLiteral("FileName \"%1\" names a folder, not a file").arg(fileName);
    // Separators of either system, and the drive or stream colon of Windows.
    for (const QChar c : fileName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.isNull())
            return QStringLiteral("FileName \"%1\" is not a plain file name in the package folder")
                .arg(fileName);
    }
    return QString();
}

bool PackageReader::readFileInfo(const QDomElement &fileInfo, QMap<QString, QString> &files,
                                 QMap<QString, QString> &hashes, QString *refusal)
{
    // FileName has to come first: a CommandConfig before it has no file to belong to.
    QString fileName;
    const QDomElement sha256 = fileInfo.firstChildElement(QStringLiteral("Sha256"));
    for (QDomElement child = fileInfo.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("FileName")) {
            fileName = child.text();
            qDebug().noquote() << "package file:" << fileName;
            *refusal = refusalOfFileName(fileName);
            if (!refusal->isEmpty())
                return false;
        } else if (child.tagName() == QLatin1String("CommandConfig") && !fileName.isEmpty()) {
            for (QDomElement data = child.firstChildElement(QStringLiteral("Data")); !data.isNull();
                 data = data.nextSiblingElement(QStringLiteral("Data"))) {
                if (data.text() == QLatin1String("0"))
                    continue;
                QString code = data.text();
                code.remove(QLatin1Char('-'));
                qDebug().noquote() << "package module code:" << code;
                files.insert(fileName, code);
                if (!sha256.isNull())
                    hashes.insert(fileName, sha256.text());
                else
                    hashes.remove(fileName);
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
                if (child.text() != QLatin1String("OverallVersionAndRemark"))
                    break;
                named = true;
            } else if (child.tagName() == QLatin1String("Data") && named) {
                packageVersion = child.text();
                break;
            }
        }
    }
}
