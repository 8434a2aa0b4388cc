#pragma once

#include <QString>
#include <QtGlobal>

// Unpacks a zip archive into a folder, keeping its folder structure and overwriting
// files that are already there. An archive is refused whole, with a log line and
// nothing written, when an entry is absolute, climbs out with "..", is a link of any
// kind or a special file, when its name is not UTF-8 or names no file of its own ("",
// "."), or when its contents add up to more than the size cap. Names are checked as the
// bytes that reach the disk. Entries first land in a private folder inside the
// destination and move into place only once all of them were unpacked and found there,
// so a refused or broken archive leaves no partial tree; the private folder goes in
// every case. Every write is checked and every file's size compared with the bytes the
// archive gave for it (and with the size its header states): a file system that fills up
// refuses the archive with "no space left on <mount point>", nothing of it left behind.
// The private folder is an UnpackFolder named StagingPrefix<process id>-XXXXXX; those a
// killed run left in the destination are removed when the next extraction there starts.
// Blocks the calling thread (an inner thread does the writing and is joined).
class ArchiveExtractor
{
public:
    static constexpr qint64 DefaultMaxTotalBytes = qint64(1) << 30;
    static constexpr const char *StagingPrefix = ".kestrel-unpack-";

    enum class WorkDir
    {
        // Write through a thread with its own current folder so that every entry path
        // stays relative; falls back to Absolute where the system refuses that.
        Private,
        // Write to absolute paths below the canonical unpack folder.
        Absolute
    };

    // True when every entry arrived in destFolder. On failure *refusal (when given) says
    // why, naming the entry; the same text is logged.
    static bool extract(const QString &archivePath, const QString &destFolder,
                        qint64 maxTotalBytes = DefaultMaxTotalBytes, WorkDir workDir = WorkDir::Private,
                        QString *refusal = nullptr);

    // Why an entry name is refused, or empty when it may be unpacked.
    static QString refusalOfName(const QString &name);
};
