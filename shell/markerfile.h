#pragma once

#include <QDateTime>
#include <QString>

// The marker file beside the program ("./flag.txt"): a second start writes a time
// stamp into it and the running instance, which watches the file, shows its window.
class MarkerFile
{
public:
    // "./flag.txt" when the program folder (the current directory) is writable, else
    // a file of the same purpose in the user's runtime folder. Both instances agree.
    static QString path();
    // "yyyy.MM.dd hh:mm:ss.zzz ddd" of the given time, followed by a newline.
    static QString markerLine(const QDateTime &when);
    // Writes the marker line at the start of the file without truncating it. The file
    // is created when missing. False when it cannot be opened (not reported further).
    static bool stamp(const QString &filePath, const QDateTime &when = QDateTime::currentDateTime());
    // Creates the file empty when missing so that it can be watched.
    static bool ensureExists(const QString &filePath);
};
