#pragma once

#include "packoptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes an upgrade package: every image encrypted into its ".dat" name and the
// description "Config.xml", in a folder or as a zip archive with the
// NAME/DATA_M620/ layout.
class PackWriter
{
public:
    PackWriter(const PackOptions &options, const QByteArray &key);

    // The description: one FileInfo per image (FileName, then CommandConfig/Data with
    // the module code as given), EndSendCmd with the overall version and ModuleID.
    static QByteArray configXml(const PackOptions &options);

    // Writes the package; the paths written are added to written. False with a reason.
    bool write(QStringList &written, QString &error) const;

private:
    bool writeFolder(QStringList &written, QString &error) const;
    bool writeZip(QStringList &written, QString &error) const;

    PackOptions m_options;
    QByteArray m_key;
};
