// The package archive extractor on any bytes (zip and 7z seeds, and whatever the fuzzer
// makes of them), called directly and through the package locator, the way the program
// finds a package in a folder. The trees are listed with readdir, as the bytes the file
// system holds, so a name that Qt cannot show is seen too.
//
// A refused archive leaves the destination as it was; an accepted one leaves exactly its
// file entries, each with its own size: nothing lost, no private unpack folder, no link,
// nothing outside the destination, no more bytes than the cap; a damaged entry (a bad
// CRC) refuses the archive. The 7z seeds, a format the extractor does not read, reach the
// zip reader's format detection when mutated.
#include "fuzz/support/fuzzsupport.h"

#include "package/archiveextractor.h"
#include "package/packagelocator.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

constexpr qint64 kCap = 4 * 1024 * 1024;

// Every entry below folder (relative path as raw bytes -> size, -1 for a folder), read with
// readdir and lstat. A link or special file is recorded with size -2.
void listRaw(const QByteArray &folder, const QByteArray &relative, QMap<QByteArray, qint64> *entries)
{
    DIR *dir = opendir(folder.constData());
    FUZZ_CHECK(dir);
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        const QByteArray rel = relative.isEmpty() ? name : relative + '/' + name;
        struct stat info;
        FUZZ_CHECK(lstat(path.constData(), &info) == 0);
        if (S_ISDIR(info.st_mode)) {
            entries->insert(rel, -1);
            listRaw(path, rel, entries);
        } else {
            entries->insert(rel, S_ISREG(info.st_mode) ? qint64(info.st_size) : -2);
        }
    }
    closedir(dir);
}

QMap<QByteArray, qint64> listRaw(const QString &folder)
{
    QMap<QByteArray, qint64> entries;
    listRaw(QFile::encodeName(folder), QByteArray(), &entries);
    return entries;
}

// The file entries of a zip archive as libarchive reads them, name bytes as stored ->
// size; false when it cannot be read to the end.
bool zipFiles(const QString &path, QMap<QByteArray, qint64> *files)
{
    archive *zip = archive_read_new();
    archive_read_support_format_zip(zip);
    bool ok = archive_read_open_filename(zip, QFile::encodeName(path).constData(), 64 * 1024) == ARCHIVE_OK;
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    // A header that reads with a warning (sizes that disagree between the local header
    // and the central directory) is still an entry, as the extractor takes it.
    while (ok && ((status = archive_read_next_header(zip, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN)) {
        QByteArray name(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
        while (name.startsWith("./"))
            name.remove(0, 2);
        if (archive_entry_filetype(entry) == AE_IFREG) {
            qint64 size = 0;
            char buffer[16 * 1024];
            la_ssize_t got;
            while ((got = archive_read_data(zip, buffer, sizeof buffer)) > 0)
                size += got;
            ok = got == 0;
            files->insert(name, size);
        }
    }
    ok = ok && status == ARCHIVE_EOF;
    archive_read_free(zip);
    return ok;
}

// What an accepted archive leaves in dest beside what was there before (before).
void checkAccepted(const QString &archive, const QString &dest, const QMap<QByteArray, qint64> &before)
{
    QMap<QByteArray, qint64> after = listRaw(dest);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        after.remove(it.key());
    QMap<QByteArray, qint64> expected;
    FUZZ_CHECK(zipFiles(archive, &expected));
    qint64 total = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        FUZZ_CHECK(it.value() != -2); // no link, no special file
        FUZZ_CHECK(!it.key().contains(ArchiveExtractor::StagingPrefix));
        if (it.value() >= 0) {
            // Every file on disk is an entry of the archive, of the entry's size.
            FUZZ_CHECK(expected.contains(it.key()));
            FUZZ_CHECK(expected.value(it.key()) == it.value());
            total += it.value();
        }
    }
    FUZZ_CHECK(total <= kCap);
    // No entry got lost on the way, whatever its name.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        FUZZ_CHECK(after.value(it.key(), -3) == it.value());
}

void extractDirectly(const QString &archive, const QString &dest, bool absolute)
{
    FUZZ_CHECK(QDir().mkpath(dest));
    const auto workDir = absolute ? ArchiveExtractor::WorkDir::Absolute : ArchiveExtractor::WorkDir::Private;
    QString refusal;
    const bool accepted = ArchiveExtractor::extract(archive, dest, kCap, workDir, &refusal);
    if (accepted) {
        checkAccepted(archive, dest, {});
    } else {
        FUZZ_CHECK(!refusal.isEmpty());
        FUZZ_CHECK(listRaw(dest).isEmpty());
    }
}

// The program's way: the locator finds "*M620*.zip" in the package folder and unpacks it there.
void locate(const QString &folder, const QByteArray &bytes)
{
    const QString archive = FuzzSupport::writeScratchFile(QStringLiteral("located/PKG_M620.zip"), bytes);
    const QMap<QByteArray, qint64> before = listRaw(folder);
    const PackageLocator::Location location = PackageLocator::locate(folder, kCap);
    FUZZ_CHECK(location.archiveFound);
    FUZZ_CHECK(location.archivePath == archive);
    FUZZ_CHECK(location.descriptionPath ==
               QDir::toNativeSeparators(folder + QStringLiteral("/PKG_M620/DATA_M620/Config.xml")));
    if (location.unpacked) {
        FUZZ_CHECK(location.unpackError.isEmpty());
        checkAccepted(archive, folder, before);
    } else {
        FUZZ_CHECK(!location.unpackError.isEmpty());
        FUZZ_CHECK(listRaw(folder) == before);
    }
}

int removeOne(const char *path, const struct stat *, int, FTW *)
{
    return ::remove(path);
}

// Removes folder by its bytes: Qt would pass over a name it cannot decode.
void removeTree(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (lstat(path.constData(), &info) == 0)
        FUZZ_CHECK(nftw(path.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return -1;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QDir scratch(FuzzSupport::scratchFolder());
    const QString dest = scratch.filePath(QStringLiteral("dest"));
    const QString located = scratch.filePath(QStringLiteral("located"));
    removeTree(dest);
    removeTree(located);
    FUZZ_CHECK(QDir().mkpath(located));

    const QString archive = FuzzSupport::writeScratchFile(QStringLiteral("M620_package.zip"), bytes);
    // Both ways of writing, chosen by the input so that a crash replays the same way.
    extractDirectly(archive, dest, size % 2);
    locate(located, bytes);

    // Nothing lands beside the destinations either.
    QMap<QByteArray, qint64> top;
    listRaw(QFile::encodeName(scratch.path()), QByteArray(), &top);
    for (auto it = top.cbegin(); it != top.cend(); ++it)
        FUZZ_CHECK(it.key() == "M620_package.zip" || it.key() == "dest" || it.key() == "located" ||
                   it.key().startsWith("dest/") || it.key().startsWith("located/"));
    removeTree(dest);
    removeTree(located);
    return 0;
}
