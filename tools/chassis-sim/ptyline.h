#pragma once
// The simulator's end of the serial line: a pseudo-terminal whose slave the program
// opens as its serial port. Owned and used by the event-loop thread only.
#include <QString>

#include <sys/types.h>

class PtyLine
{
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    // Opens the master (non-blocking) and keeps one slave fd open in raw mode, so that
    // the program may close and reopen its side without the master seeing a hang-up.
    bool open(QString *error);
    // Creates (or replaces) the symlink path -> slave path. Refuses to replace anything
    // that is not a symlink.
    bool createLink(const QString &path, QString *error);

    bool isOpen() const { return m_masterFd >= 0; }
    int masterFd() const { return m_masterFd; }
    QString slavePath() const { return m_slavePath; }

    // Non-blocking I/O on the master; the results of read(2) and write(2).
    ssize_t read(char *buffer, size_t size);
    ssize_t write(const char *data, size_t size);

    // Bytes sent that the program has not read yet (the slave's input queue).
    int unreadBytes() const;

    // Hangs the line up: closes both fds, so the program's port reads an error, and
    // removes the symlink, as when an adapter is pulled.
    void hangUp();

private:
    void removeLink();

    int m_masterFd = -1;
    int m_slaveFd = -1;
    QString m_slavePath;
    QString m_linkPath;
};
