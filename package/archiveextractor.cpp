#include "package/archiveextractor.h"

#include "package/unpackfolder.h"
#include "platform/threadworkdir.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr size_t kReadBlockBytes = 64 * 1024;

// Owns one libarchive reader of a zip file.
class ZipReader
{
public:
    explicit ZipReader(const QByteArray &path) : m_archive(archive_read_new())
    {
        archive_read_support_format_zip(m_archive);
        m_open = archive_read_open_filename(m_archive, path.constData(), kReadBlockBytes) == ARCHIVE_OK;
    }
    ~ZipReader() { archive_read_free(m_archive); }
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    bool isOpen() const { return m_open; }
    archive *handle() const { return m_archive; }
    QString error() const { return QString::fromLocal8Bit(archive_error_string(m_archive)); }

private:
    archive *m_archive;
    bool m_open = false;
};

// A name for messages: the text itself when it is UTF-8, else every byte outside
// printable ASCII as \xHH, so that the operator can still tell which entry it was.
QString shownName(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
        return text;
    QString shown;
    for (const char c : bytes) {
        const uchar byte = uchar(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x") +
                     QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return shown;
}

// The bytes libarchive will create the entry under; every check runs on exactly these.
QByteArray writtenName(archive_entry *entry)
{
    const char *raw = archive_entry_pathname(entry);
    return raw ? QByteArray(raw) : QByteArray();
}

// Why the entry may not be unpacked, or empty. *shown receives its name for messages.
QString refusalOfEntry(archive_entry *entry, QString *shown)
{
    const char *raw = archive_entry_pathname(entry);
    const char *utf8 = archive_entry_pathname_utf8(entry);
    if (!raw) {
        *shown = utf8 ? QString::fromUtf8(utf8) : QString();
        return QStringLiteral("its name cannot be written in the character set of the locale");
    }
    const QByteArray bytes(raw);
    *shown = shownName(bytes);
    const QString name = QString::fromUtf8(bytes);
    // Qt lists and removes files through text names: a name that is no UTF-8, or that
    // the locale would spell with other bytes, could be written but never found again.
    if (name.toUtf8() != bytes)
        return QStringLiteral("its name is not UTF-8");
    if (QFile::encodeName(name) != bytes)
        return QStringLiteral("its name cannot be written in the character set of the locale");
    if (utf8 && QByteArray(utf8) != bytes)
        return QStringLiteral("its name reads differently as UTF-8 (\"%1\")").arg(QString::fromUtf8(utf8));
    const QString nameRefusal = ArchiveExtractor::refusalOfName(name);
    if (!nameRefusal.isEmpty())
        return nameRefusal;
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
        archive_entry_filetype(entry) == AE_IFLNK)
        return QStringLiteral("links are not unpacked");
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR)
        return QStringLiteral("only files and folders are unpacked");
    return QString();
}

QString sizeRefusal(qint64 total, qint64 cap)
{
    return QStringLiteral("contents exceed the size cap of %1 bytes (at least %2 bytes)").arg(cap).arg(total);
}

QString entryRefusal(const QString &shown, const QString &why)
{
    return QStringLiteral("entry \"%1\": %2").arg(shown, why);
}

// First pass: every header is looked at before anything is written.
bool validate(const QByteArray &path, qint64 cap, QString &why)
{
    ZipReader reader(path);
    if (!reader.isOpen()) {
        why = QStringLiteral("cannot open: ") + reader.error();
        return false;
    }
    qint64 total = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(reader.handle(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN) {
            why = QStringLiteral("unreadable entry: ") + reader.error();
            return false;
        }
        QString name;
        why = refusalOfEntry(entry, &name);
        if (!why.isEmpty()) {
            why = entryRefusal(name, why);
            return false;
        }
        if (archive_entry_size_is_set(entry))
            total += qMax<qint64>(0, archive_entry_size(entry));
        if (total > cap) {
            why = sizeRefusal(total, cap);
            return false;
        }
        if (archive_read_data_skip(reader.handle()) < ARCHIVE_WARN) {
            why = QStringLiteral("unreadable data of \"%1\": %2").arg(name, reader.error());
            return false;
        }
    }
}

// An entry as written: its name relative to the unpack folder, in the bytes on disk.
struct WrittenEntry
{
    QByteArray name;
    bool folder = false;
    // Bytes the archive gave for it, and the size its header states (-1: none).
    qint64 bytes = 0;
    qint64 stated = -1;
};

// Why a write to the disk failed; *noSpace is set when the file system is full.
QString diskFailure(archive *disk, const QString &what, const QString &name, bool *noSpace)
{
    const int error = archive_errno(disk);
    if (error == ENOSPC || error == EDQUOT)
        *noSpace = true;
    return QStringLiteral("cannot %1 \"%2\": %3")
        .arg(what, name, QString::fromLocal8Bit(archive_error_string(disk)));
}

// Second pass: unpacks into the current folder (prefix empty) or below prefix. Every
// entry is checked again, and the bytes actually written count against the cap, since
// a size in a header may lie; every write is checked, and an entry whose bytes differ
// from the size its header states is refused. *written lists the entries in archive
// order; *noSpace is set when a write failed because the file system is full.
bool unpack(const QByteArray &path, const QByteArray &prefix, int flags, qint64 cap, QString &why,
            QList<WrittenEntry> *written, bool *noSpace)
{
    ZipReader reader(path);
    if (!reader.isOpen()) {
        why = QStringLiteral("cannot open: ") + reader.error();
        return false;
    }
    archive *disk = archive_write_disk_new();
    archive_write_disk_set_options(disk, flags);
    qint64 total = 0;
    bool ok = true;
    archive_entry *entry = nullptr;
    while (ok) {
        const int r = archive_read_next_header(reader.handle(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            why = QStringLiteral("unreadable entry: ") + reader.error();
            ok = false;
            break;
        }
        QString name;
        why = refusalOfEntry(entry, &name);
        if (!why.isEmpty()) {
            why = entryRefusal(name, why);
            ok = false;
            break;
        }
        // The checked bytes are the ones written: the name is set again from them.
        const QByteArray checked = writtenName(entry);
        archive_entry_copy_pathname(entry, (prefix + checked).constData());
        WrittenEntry arriving{checked, archive_entry_filetype(entry) == AE_IFDIR, 0,
                              archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1};
        if (archive_write_header(disk, entry) != ARCHIVE_OK) {
            why = diskFailure(disk, QStringLiteral("write"), name, noSpace);
            ok = false;
            break;
        }
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int d = archive_read_data_block(reader.handle(), &block, &size, &offset);
            if (d == ARCHIVE_EOF)
                break;
            // A warning here is damaged data (a bad CRC): the bytes are not the archive's.
            if (d != ARCHIVE_OK) {
                why = QStringLiteral("unreadable data of \"%1\": %2").arg(name, reader.error());
                ok = false;
                break;
            }
            total += qint64(size);
            arriving.bytes = qMax(arriving.bytes, qint64(offset) + qint64(size));
            if (total > cap) {
                why = sizeRefusal(total, cap);
                ok = false;
                break;
            }
            // Anything short of every byte written is a failure, a warning included.
            if (archive_write_data_block(disk, block, size, offset) != ARCHIVE_OK) {
                why = diskFailure(disk, QStringLiteral("write"), name, noSpace);
                ok = false;
                break;
            }
        }
        if (ok && archive_write_finish_entry(disk) != ARCHIVE_OK) {
            why = diskFailure(disk, QStringLiteral("finish"), name, noSpace);
            ok = false;
        }
        if (ok && !arriving.folder && arriving.stated >= 0 && arriving.bytes != arriving.stated) {
            why = QStringLiteral("entry \"%1\": %2 bytes unpacked, but the archive states %3")
                      .arg(name)
                      .arg(arriving.bytes)
                      .arg(arriving.stated);
            ok = false;
        }
        written->append(arriving);
    }
    if (archive_write_close(disk) != ARCHIVE_OK && ok) {
        why = diskFailure(disk, QStringLiteral("finish unpacking"), QString(), noSpace);
        ok = false;
    }
    archive_write_free(disk);
    return ok;
}

QString textOf(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

fs::path pathOf(const QByteArray &bytes)
{
    return fs::path(bytes.toStdString());
}

// Every entry arrived below root as what it is, a file with every byte the archive gave
// for it; false names the first that did not.
bool allArrived(const fs::path &root, const QList<WrittenEntry> &entries, QString &why)
{
    std::error_code ec;
    for (const WrittenEntry &entry : entries) {
        const fs::path where = root / pathOf(entry.name);
        const fs::file_status status = fs::symlink_status(where, ec);
        const bool arrived = entry.folder ? fs::is_directory(status) : fs::is_regular_file(status);
        if (!arrived) {
            why = QStringLiteral("entry \"%1\" did not arrive as a %2")
                      .arg(shownName(entry.name),
                           entry.folder ? QStringLiteral("folder") : QStringLiteral("file"));
            return false;
        }
        if (entry.folder)
            continue;
        const std::uintmax_t size = fs::file_size(where, ec);
        if (ec || qint64(size) != entry.bytes) {
            why = QStringLiteral("entry \"%1\" arrived with %2 of its %3 bytes")
                      .arg(shownName(entry.name))
                      .arg(ec ? qint64(0) : qint64(size))
                      .arg(entry.bytes);
            return false;
        }
    }
    return true;
}

// Moves the unpacked tree from into to, replacing files of the same name. Everything is
// checked first: an existing link or file where the archive has a folder, or a folder
// where it has a file, refuses the move before anything moved. The tree is listed by
// the bytes of its names, so nothing in it can be passed over.
bool moveInto(const fs::path &source, const fs::path &target, QString &why, bool *noSpace)
{
    std::vector<fs::path> relative;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        relative.push_back(it->path().lexically_relative(source));
    if (ec) {
        why = QStringLiteral("cannot list the unpacked files: ") + QString::fromStdString(ec.message());
        return false;
    }
    // A folder sorts before everything inside it.
    std::sort(relative.begin(), relative.end());

    for (const fs::path &r : relative) {
        const QString rel = textOf(r);
        const fs::file_status have = fs::symlink_status(source / r, ec);
        const fs::file_status there = fs::symlink_status(target / r, ec);
        const bool absent = there.type() == fs::file_type::not_found;
        if (fs::is_directory(have)) {
            if (!absent && !fs::is_directory(there)) {
                why = QStringLiteral("\"%1\" exists in the folder and is not a folder").arg(rel);
                return false;
            }
        } else if (fs::is_regular_file(have)) {
            if (fs::is_directory(there)) {
                why = QStringLiteral("\"%1\" exists in the folder as a folder").arg(rel);
                return false;
            }
        } else {
            why = QStringLiteral("\"%1\" was not unpacked as a file or folder").arg(rel);
            return false;
        }
    }
    for (const fs::path &r : relative) {
        const QString rel = textOf(r);
        if (fs::is_directory(fs::symlink_status(source / r, ec))) {
            if (!fs::is_directory(fs::symlink_status(target / r, ec)) &&
                !fs::create_directory(target / r, ec) && ec) {
                *noSpace = ec == std::errc::no_space_on_device;
                why =
                    QStringLiteral("cannot create \"%1\": %2").arg(rel, QString::fromStdString(ec.message()));
                return false;
            }
        } else {
            fs::rename(source / r, target / r, ec);
            if (ec) {
                *noSpace = ec == std::errc::no_space_on_device;
                why = QStringLiteral("cannot move \"%1\" into place: %2")
                          .arg(rel, QString::fromStdString(ec.message()));
                return false;
            }
        }
    }
    return true;
}

// Takes out of target what moveInto put there before it failed: the files that left the
// private folder, then the folders that are empty now, deepest first.
void removeMoved(const fs::path &target, const fs::path &source, const QList<WrittenEntry> &entries)
{
    std::error_code ec;
    for (const WrittenEntry &entry : entries) {
        const fs::path r = pathOf(entry.name);
        if (!entry.folder && !fs::exists(fs::symlink_status(source / r, ec)) &&
            fs::is_regular_file(fs::symlink_status(target / r, ec)))
            fs::remove(target / r, ec);
    }
    for (int i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).folder && fs::is_empty(target / pathOf(entries.at(i).name), ec) && !ec)
            fs::remove(target / pathOf(entries.at(i).name), ec);
    }
}

// The operator's words for a full file system: where it is mounted, and what failed.
QString noSpaceRefusal(const QString &folder, const QString &failure)
{
    const QStorageInfo storage(folder);
    const QString where = storage.isValid() && !storage.rootPath().isEmpty()
                              ? storage.rootPath()
                              : QFileInfo(folder).absoluteFilePath();
    return failure.isEmpty() ? QStringLiteral("no space left on %1").arg(where)
                             : QStringLiteral("no space left on %1 (%2)").arg(where, failure);
}

} // namespace

QString ArchiveExtractor::refusalOfName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("empty name");
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()))
        return QStringLiteral("absolute path");
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QStringList parts = name.split(separators);
    if (parts.contains(QStringLiteral("..")))
        return QStringLiteral("path leaves the folder (\"..\")");
    // A leading "./" is how some tools write a relative name; any other "." (or a name
    // of nothing but separators) names the unpack folder itself or its parent entry.
    while (parts.size() > 1 && parts.first() == QLatin1String("."))
        parts.removeFirst();
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast(); // the slash that marks a folder
    if (parts.contains(QStringLiteral(".")) || parts.join(QString()).isEmpty())
        return QStringLiteral("the name (\".\" or empty) names no file of its own");
    return QString();
}

bool ArchiveExtractor::extract(const QString &archivePath, const QString &destFolder, qint64 maxTotalBytes,
                               WorkDir workDir, QString *refusal)
{
    const QString archiveFile = QFileInfo(archivePath).absoluteFilePath();
    const QByteArray archiveName = QFile::encodeName(archiveFile);
    auto refuse = [&](const QString &why) {
        qWarning().noquote() << "ArchiveExtractor: refused" << archiveFile << "->" << destFolder << ":"
                             << why;
        if (refusal)
            *refusal = why;
        return false;
    };
    if (!QFileInfo(archiveFile).isFile())
        return refuse(QStringLiteral("no such archive file"));
    if (!QFileInfo(destFolder).isDir())
        return refuse(QStringLiteral("destination is not a folder"));

    QString why;
    if (!validate(archiveName, maxTotalBytes, why))
        return refuse(why);

    // A run that was killed while unpacking here left its private folder behind.
    UnpackFolder::removeStale(destFolder, QLatin1String(StagingPrefix));
    // Whatever the archive wrote goes with the private folder, in every case: a refused
    // or broken archive, a full disk.
    UnpackFolder staging(destFolder, QLatin1String(StagingPrefix));
    if (!staging.isValid()) {
        if (QStorageInfo(destFolder).bytesAvailable() == 0)
            return refuse(noSpaceRefusal(destFolder, QString()));
        return refuse(QStringLiteral("cannot create an unpack folder: ") + staging.error());
    }
    const QString stagingPath = staging.path();
    bool noSpace = false;

    const int secure = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;
    QList<WrittenEntry> written;
    bool unpacked = false;
    bool ran = false;
    if (workDir == WorkDir::Private) {
        ran = ThreadWorkDir::runIn(stagingPath, [&] {
            unpacked = unpack(archiveName, QByteArray(), secure | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS,
                              maxTotalBytes, why, &written, &noSpace);
        });
        if (!ran)
            qInfo() << "ArchiveExtractor: unpacking to absolute paths instead";
    }
    if (!ran) {
        // Entry names were proven relative above; the canonical prefix holds no link.
        const QByteArray prefix = QFile::encodeName(stagingPath) + '/';
        unpacked = unpack(archiveName, prefix, secure, maxTotalBytes, why, &written, &noSpace);
    }
    // A short file on a file system that is full now is a write the system cut short.
    // Looked at before the private folder goes, which frees the space again.
    auto refuseWrite = [&](const QString &failure) {
        const bool full = noSpace || QStorageInfo(destFolder).bytesAvailable() == 0;
        staging.remove();
        return refuse(full ? noSpaceRefusal(destFolder, failure) : failure);
    };
    if (!unpacked)
        return refuseWrite(why);
    const fs::path stagingBytes = pathOf(QFile::encodeName(stagingPath));
    const fs::path destBytes = pathOf(QFile::encodeName(QFileInfo(destFolder).absoluteFilePath()));
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(stagingBytes, ec)))
        return refuse(QStringLiteral("the unpack folder was replaced while unpacking"));
    if (!allArrived(stagingBytes, written, why))
        return refuseWrite(why);
    if (!moveInto(stagingBytes, destBytes, why, &noSpace)) {
        removeMoved(destBytes, stagingBytes, written);
        return refuseWrite(why);
    }
    // Only files move; the folders were made anew in the destination.
    if (!allArrived(destBytes, written, why))
        return refuse(why);
    qInfo().noquote() << "ArchiveExtractor: unpacked" << archiveFile << "into" << destFolder;
    return true;
}
