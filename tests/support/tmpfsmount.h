#pragma once
// A small tmpfs mounted for one test, to fill a file system on purpose. Mounting needs
// root (CAP_SYS_ADMIN); without it mounted() is false and why() says so, and the test
// skips. Unmounted (lazily, so an open file cannot keep it) when the object goes.
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, qint64 bytes) : m_folder(folder)
    {
        if (!QDir().mkpath(folder)) {
            m_why = QStringLiteral("cannot create ") + folder;
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            m_why = QStringLiteral("cannot mount a tmpfs on %1 (%2): this test needs root")
                        .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

private:
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};
