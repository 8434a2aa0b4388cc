#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One image to pack: its name in the package, the raw file it comes from and its module code.
struct PackImage
{
    QString fileName;
    QString rawPath;
    QString moduleCode;
    // Firmware version of the image (--image-version); empty: the package names none.
    QString version;
};

// The command line of kestrel-pack.
struct PackOptions
{
    QString outDir;
    // Base name of the archive (without ".zip"); empty for the folder layout.
    QString zipName;
    QString version;
    QString moduleId;
    QString keyHex;
    QString configPath;
    // Secret key file that signs the package (--sign-key); empty: unsigned.
    QString signKeyPath;
    // --gen-key PREFIX: write a key pair instead of a package.
    QString genKeyPrefix;
    QString keyName;
    QList<PackImage> images;
    bool helpAsked = false;

    // Fills options from the arguments (program name first); false with a reason in error.
    static bool parse(const QStringList &arguments, PackOptions &options, QString &error);
    static QString usage();
};
