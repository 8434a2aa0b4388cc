#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Reads a file of a package only when it is what it claims to be: a regular file reached
// without following a link in its last component (a link, a FIFO or a device is refused
// before a byte is read, so a name linked to /dev/zero or to a pipe can neither hang nor
// fill memory), and never more than a given number of bytes. Owned by one thread at a time.
class RegularFile
{
public:
    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Nothing at all stands at the path (a dangling link does stand there).
    bool isMissing() const { return m_missing; }
    // Why the file is not open or a read failed, in words that follow the file's name
    // ("is a link to /dev/zero; links are not read", "is a FIFO, not a regular file",
    // "cannot be read: Permission denied", "holds more than the N bytes it may hold").
    QString error() const { return m_error; }
    // The size the file had when it was opened.
    qint64 size() const { return m_size; }

    // Hands every byte to sink in chunks; false (error set) when a read fails, the file
    // holds more than maxBytes, or sink returns false.
    bool read(qint64 maxBytes, const std::function<bool(const char *, qint64)> &sink);
    // The whole content, at most maxBytes; false with error set otherwise.
    bool readAll(qint64 maxBytes, QByteArray *content);

private:
    int m_fd = -1;
    bool m_missing = false;
    qint64 m_size = 0;
    QString m_error;
};
