#pragma once

#include <QIODevice>
#include <QString>

#include <cstdio>

// A write-only device over one of the process's standard streams that remembers what went
// through it: whether anything was written at all, and the last message line. The command
// line uses it to tell whether a failing command already printed its report, and which
// reason it gave. Main thread only.
class OutputTap : public QIODevice
{
public:
    explicit OutputTap(std::FILE *stream);

    bool isSequential() const override { return true; }
    qint64 bytesWritten() const { return m_written; }
    // The last line that was not blank, without its line end and leading blanks.
    QString lastLine() const { return m_lastLine; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    std::FILE *m_stream;
    qint64 m_written = 0;
    QByteArray m_pending; // the current line, until its end arrives
    QString m_lastLine;
};
