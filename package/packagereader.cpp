#include "package/packagereader.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

QMap<QString, QString> PackageReader::readPackageDescription(const QString &path,
                                                             PackageDescription &description)
{
    QMap<QString, QString> files;
    description.descriptionPath = path;
    description.files.clear();
    description.descriptionFolder.clear();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << path << QStringLiteral("打开失败");
        return files;
    }
    description.descriptionFolder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
    qDebug().noquote() << "package description folder:" << description.descriptionFolder;

    QDomDocument doc;
    QString error;
    int line = 0;
    if (!doc.setContent(&file, &error, &line)) {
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
            if (tag == QLatin1String("FileInfo"))
                readFileInfo(child, files);
            else if (tag == QLatin1String("EndSendCmd"))
                readEndSendCmd(child, description.packageVersion);
            else if (tag == QLatin1String("ModuleID"))
                description.moduleId = child.text();
        }
    }
    description.files = files;
    return files;
}

void PackageReader::readFileInfo(const QDomElement &fileInfo, QMap<QString, QString> &files)
{
    // FileName has to come first: a CommandConfig before it has no file to belong to.
    QString fileName;
    for (QDomElement child = fileInfo.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("FileName")) {
            fileName = child.text();
            qDebug().noquote() << "package file:" << fileName;
        } else if (child.tagName() == QLatin1String("CommandConfig") && !fileName.isEmpty()) {
            for (QDomElement data = child.firstChildElement(QStringLiteral("Data")); !data.isNull();
                 data = data.nextSiblingElement(QStringLiteral("Data"))) {
                if (data.text() == QLatin1String("0"))
                    continue;
                QString code = data.text();
                code.remove(QLatin1Char('-'));
                qDebug().noquote() << "package module code:" << code;
                files.insert(fileName, code);
                fileName.clear();
                break;
            }
        }
    }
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
