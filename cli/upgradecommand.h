#pragma once

#include "package/packageloader.h"

#include <QStringList>
#include <QTextStream>

#include <memory>

class UnpackFolder;

// "kestrel-cli upgrade": reads a package (a folder, or a package archive), matches it
// against the chassis' card, stores the upgrade plan, runs it through the upgrade
// controller and reports progress on stderr. Main thread of a QCoreApplication.
class UpgradeCommand
{
public:
    UpgradeCommand(QTextStream &out, QTextStream &err);
    ~UpgradeCommand();

    // arguments: program name first, then the command's own arguments.
    int run(const QStringList &arguments);

    // Part names of --parts ("FPGA,IC1") as part types; false with *error on an unknown name.
    static bool parseParts(const QString &text, QList<int> *parts, QString *error);

private:
    // Loads the package into *result; false with the reason on err. What it unpacked is
    // kept for the command's end or its stop.
    bool readPackage(const QString &path, PackageLoader::Result *result);
    // Asks the chassis on portName for its versions and waits for both answers (at most
    // VersionWaitMs); false when one is missing.
    static bool readInstalledVersions(const QString &portName);
    static constexpr int VersionWaitMs = 3000;
    // The end of a run stopped by an ending signal: what was done, the board's state, the
    // signal's exit status. failure: where the upgrade stopped (empty before it started).
    int stopped(const QString &portName, const QString &step, const QString &failure, bool json);

    QTextStream &m_out;
    QTextStream &m_err;
    // An archive given directly is unpacked here (a "kestrel-package-" folder in the
    // temporary folder) and removed with the command.
    std::shared_ptr<UnpackFolder> m_unpacked;
    // The folder this run unpacked a package folder's archive into (it was not there
    // before): removed when the run is stopped.
    QString m_unpackedInPlace;
};
