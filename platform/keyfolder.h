#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reads a folder of trusted public keys (one "*.pub" file per key), trusting only what
// root or the user running the program could have written: a folder or key file that
// anyone may write, or that belongs to another user than root or this one, is refused.
// Stateless; any thread.
class KeyFolder
{
public:
    struct KeyFile
    {
        QString path;
        QByteArray content;
    };

    struct Listing
    {
        // Why the whole folder was refused, naming it; empty when it was read or is not
        // there at all.
        QString refusal;
        // The readable "*.pub" files, sorted by name.
        QList<KeyFile> files;
        // "*.pub" files that were refused or could not be read, each with its reason
        // (naming the file); they are left out of files.
        QStringList refusedFiles;
    };

    // A key file larger than this is no key file.
    static constexpr qint64 MaxKeyFileBytes = 4096;

    static Listing read(const QString &folder);
};
