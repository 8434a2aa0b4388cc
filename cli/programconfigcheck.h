#pragma once

#include <QString>

// Whether the program configuration can serve an upgrade: the file is there, is a file, can
// be read as INI, and holds the image key. Checked before the chassis is touched, so that a
// broken configuration is named as such instead of failing later at the first image.
class ProgramConfigCheck
{
public:
    // What is wrong with the configuration at path (naming the file, and the key when it is
    // the key), or empty when nothing is.
    static QString problem(const QString &path);
};
