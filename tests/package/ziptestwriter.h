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
