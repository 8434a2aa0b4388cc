#pragma once

#include <QByteArray>
#include <QString>

// Writes a new file that only its owner may read or write (a secret key). The file is
// created with those rights, never widened first, and an existing file is never
// replaced. Any thread.
class PrivateFile
{
public:
    // False with *error when path exists already or cannot be written whole; a file
    // that could not be written whole is removed.
    static bool create(const QString &path, const QByteArray &content, QString *error);
};
