#include "package/archiveextractor.h"

#include "platform/threadworkdir.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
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

QString entryName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char *raw = archive_entry_pathname(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

QString refusalOfEntry(archive_entry *entry, const QString &name)
{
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
        const QString name = entryName(entry);
        why = refusalOfEntry(entry, name);
        if (!why.isEmpty()) {
            why = QStringLiteral("entry \"%1\": %2").arg(name, why);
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

// Second pass: unpacks into the current folder (prefix empty) or below prefix. Every
// entry is checked again, and the bytes actually written count against the cap, since
// a size in a header may lie.
bool unpack(const QByteArray &path, const QByteArray &prefix, int flags, qint64 cap, QString &why)
{
    ZipReader reader(path);
    if (!reader.isOpen()) {
        why = QStringLiteral("cannot open: ") + reader.error();
        return false;
    }
    archive *disk = archive_write_disk_new();
    archive_write_disk_set_options(disk, flags);
    qint64 written = 0;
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
        const QString name = entryName(entry);
        why = refusalOfEntry(entry, name);
        if (!why.isEmpty()) {
            why = QStringLiteral("entry \"%1\": %2").arg(name, why);
            ok = false;
            break;
        }
        if (!prefix.isEmpty())
            archive_entry_copy_pathname(entry, (prefix + archive_entry_pathname(entry)).constData());
        if (archive_write_header(disk, entry) < ARCHIVE_WARN) {
            why = QStringLiteral("cannot write \"%1\": %2")
                      .arg(name, QString::fromLocal8Bit(archive_error_string(disk)));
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
            if (d < ARCHIVE_WARN) {
                why = QStringLiteral("unreadable data of \"%1\": %2").arg(name, reader.error());
                ok = false;
                break;
            }
            written += qint64(size);
            if (written > cap) {
                why = sizeRefusal(written, cap);
                ok = false;
                break;
            }
            if (archive_write_data_block(disk, block, size, offset) < ARCHIVE_WARN) {
                why = QStringLiteral("cannot write \"%1\": %2")
                          .arg(name, QString::fromLocal8Bit(archive_error_string(disk)));
                ok = false;
                break;
            }
        }
        if (ok && archive_write_finish_entry(disk) < ARCHIVE_WARN) {
            why = QStringLiteral("cannot finish \"%1\": %2")
                      .arg(name, QString::fromLocal8Bit(archive_error_string(disk)));
            ok = false;
        }
    }
    if (archive_write_close(disk) < ARCHIVE_WARN && ok) {
        why =
            QStringLiteral("cannot finish unpacking: ") + QString::fromLocal8Bit(archive_error_string(disk));
        ok = false;
    }
    archive_write_free(disk);
    return ok;
}

// Moves the unpacked tree from into to, replacing files of the same name. Everything is
// checked first: an existing link or file where the archive has a folder, or a folder
// where it has a file, refuses the move before anything moved.
bool moveInto(const QString &from, const QString &to, QString &why)
{
    QStringList relative;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(from);
    while (it.hasNext())
        relative.append(base.relativeFilePath(it.next()));
    // A folder sorts before everything inside it.
    std::sort(relative.begin(), relative.end());

    const fs::path source(QFile::encodeName(from).toStdString());
    const fs::path target(QFile::encodeName(to).toStdString());
    std::error_code ec;
    for (const QString &rel : relative) {
        const fs::path r(QFile::encodeName(rel).toStdString());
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
    for (const QString &rel : relative) {
        const fs::path r(QFile::encodeName(rel).toStdString());
        if (fs::is_directory(fs::symlink_status(source / r, ec))) {
            if (!fs::is_directory(fs::symlink_status(target / r, ec)) &&
                !fs::create_directory(target / r, ec) && ec) {
                why =
                    QStringLiteral("cannot create \"%1\": %2").arg(rel, QString::fromStdString(ec.message()));
                return false;
            }
        } else {
            fs::rename(source / r, target / r, ec);
            if (ec) {
                why = QStringLiteral("cannot move \"%1\" into place: %2")
                          .arg(rel, QString::fromStdString(ec.message()));
                return false;
            }
        }
    }
    return true;
}

} // namespace

QString ArchiveExtractor::refusalOfName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("empty name, or one the character set of the locale cannot hold");
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()))
        return QStringLiteral("absolute path");
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (name.split(separators).contains(QStringLiteral("..")))
        return QStringLiteral("path leaves the folder (\"..\")");
    return QString();
}

bool ArchiveExtractor::extract(const QString &archivePath, const QString &destFolder, qint64 maxTotalBytes,
                               WorkDir workDir)
{
    const QString archiveFile = QFileInfo(archivePath).absoluteFilePath();
    const QByteArray archiveName = QFile::encodeName(archiveFile);
    auto refuse = [&](const QString &why) {
        qWarning().noquote() << "ArchiveExtractor: refused" << archiveFile << "->" << destFolder << ":"
                             << why;
        return false;
    };
    if (!QFileInfo(archiveFile).isFile())
        return refuse(QStringLiteral("no such archive file"));
    if (!QFileInfo(destFolder).isDir())
        return refuse(QStringLiteral("destination is not a folder"));

    QString why;
    if (!validate(archiveName, maxTotalBytes, why))
        return refuse(why);

    QTemporaryDir staging(QDir(destFolder).filePath(QStringLiteral(".kestrel-unpack-XXXXXX")));
    if (!staging.isValid())
        return refuse(QStringLiteral("cannot create an unpack folder: ") + staging.errorString());
    const QString stagingPath = QFileInfo(staging.path()).canonicalFilePath();

    const int secure = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;
    bool unpacked = false;
    bool ran = false;
    if (workDir == WorkDir::Private) {
        ran = ThreadWorkDir::runIn(stagingPath, [&] {
            unpacked = unpack(archiveName, QByteArray(), secure | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS,
                              maxTotalBytes, why);
        });
        if (!ran)
            qInfo() << "ArchiveExtractor: unpacking to absolute paths instead";
    }
    if (!ran) {
        // Entry names were proven relative above; the canonical prefix holds no link.
        const QByteArray prefix = QFile::encodeName(stagingPath) + '/';
        unpacked = unpack(archiveName, prefix, secure, maxTotalBytes, why);
    }
    if (!unpacked)
        return refuse(why);
    if (!moveInto(stagingPath, destFolder, why))
        return refuse(why);
    qInfo().noquote() << "ArchiveExtractor: unpacked" << archiveFile << "into" << destFolder;
    return true;
}
