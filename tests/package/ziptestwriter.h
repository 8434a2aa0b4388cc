#pragma once

// Builds zip archives with any entry the tests need, including ones the program must
// refuse (climbing names, absolute paths, links).
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>

#include <archive.h>
#include <archive_entry.h>

namespace ziptest {

struct Entry
{
    enum Kind
    {
        File,
        Folder,
        Symlink,
        Hardlink
    };
    QByteArray name;
    QByteArray content;
    Kind kind = File;
    // Link target for Symlink and Hardlink.
    QByteArray target;
    // Size written into the header when >= 0, else the content's size.
    qint64 declaredSize = -1;
};

inline Entry file(const char *name, const QByteArray &content)
{
    return Entry{name, content, Entry::File, {}, -1};
}

inline Entry folder(const char *name)
{
    return Entry{name, {}, Entry::Folder, {}, -1};
}

inline bool writeZip(const QString &path, const QList<Entry> &entries)
{
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry &e : entries) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        switch (e.kind) {
        case Entry::File:
            archive_entry_set_mode(entry, AE_IFREG | 0644);
            archive_entry_set_size(entry, e.declaredSize >= 0 ? e.declaredSize : e.content.size());
            break;
        case Entry::Folder:
            archive_entry_set_mode(entry, AE_IFDIR | 0755);
            break;
        case Entry::Symlink:
            archive_entry_set_mode(entry, AE_IFLNK | 0777);
            archive_entry_set_symlink(entry, e.target.constData());
            break;
        case Entry::Hardlink:
            archive_entry_set_mode(entry, AE_IFREG | 0644);
            archive_entry_set_hardlink(entry, e.target.constData());
            break;
        }
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && e.kind == Entry::File && !e.content.isEmpty())
            ok = archive_write_data(a, e.content.constData(), size_t(e.content.size())) == e.content.size();
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

namespace detail {

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putLe(QByteArray &out, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace detail

// Writes a zip archive byte by byte (stored, no compression), so that an entry name can
// hold any bytes: no UTF-8 flag, bytes that are no UTF-8, a NUL. Files and folders only.
inline bool writeRawZip(const QString &path, const QList<Entry> &entries)
{
    using detail::putLe;
    QByteArray body;
    QByteArray central;
    for (const Entry &e : entries) {
        const bool folder = e.kind == Entry::Folder;
        const QByteArray content = folder ? QByteArray() : e.content;
        const quint32 crc = detail::crc32(content);
        const quint32 offset = quint32(body.size());
        QByteArray common;
        putLe(common, 20, 2);   // version needed
        putLe(common, 0, 2);    // flags: no UTF-8 name
        putLe(common, 0, 2);    // stored
        putLe(common, 0, 2);    // time
        putLe(common, 0x21, 2); // date 1980-01-01
        putLe(common, crc, 4);
        putLe(common, quint32(content.size()), 4);
        putLe(common, quint32(content.size()), 4);
        putLe(common, quint32(e.name.size()), 2);
        putLe(common, 0, 2); // extra length
        putLe(body, 0x04034b50, 4);
        body += common + e.name + content;
        putLe(central, 0x02014b50, 4);
        putLe(central, 0x031E, 2); // made by Unix
        central += common;
        putLe(central, 0, 2); // comment
        putLe(central, 0, 2); // disk
        putLe(central, 0, 2); // internal attributes
        putLe(central, folder ? (quint32(040755) << 16) | 0x10 : quint32(0100644) << 16, 4);
        putLe(central, offset, 4);
        central += e.name;
    }
    QByteArray end;
    putLe(end, 0x06054b50, 4);
    putLe(end, 0, 4);
    putLe(end, quint32(entries.size()), 2);
    putLe(end, quint32(entries.size()), 2);
    putLe(end, quint32(central.size()), 4);
    putLe(end, quint32(body.size()), 4);
    putLe(end, 0, 2);
    QFile f(path);
    const QByteArray all = body + central + end;
    return f.open(QIODevice::WriteOnly) && f.write(all) == all.size();
}

// Every name below root (relative, as bytes, sorted), listed by the system's bytes so
// that no name is passed over, whatever its encoding.
inline QList<QByteArray> rawTreeOf(const QString &root)
{
    QList<QByteArray> out;
    const std::filesystem::path base(QFile::encodeName(root).toStdString());
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
        out.append(QByteArray::fromStdString(it->path().lexically_relative(base).native()));
    std::sort(out.begin(), out.end());
    return out;
}

// Every file and folder below root (relative paths, sorted), hidden ones included.
inline QStringList treeOf(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext())
        out.append(base.relativeFilePath(it.next()));
    out.sort();
    return out;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace ziptest
