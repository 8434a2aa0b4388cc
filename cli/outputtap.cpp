#include "cli/outputtap.h"

OutputTap::OutputTap(std::FILE *stream) : m_stream(stream)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 OutputTap::writeData(const char *data, qint64 size)
{
    const std::size_t done = std::fwrite(data, 1, std::size_t(size), m_stream);
    std::fflush(m_stream);
    m_written += qint64(done);
    m_pending.append(data, int(done));
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            m_lastLine = line;
    }
    if (done != std::size_t(size))
        return done == 0 ? -1 : qint64(done);
    return size;
}
