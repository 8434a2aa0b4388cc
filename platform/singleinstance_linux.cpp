#include "platform/singleinstance.h"

#include "common/appfolders.h"

#include <QDebug>
#include <QDir>
#include <QLockFile>
#include <QRegularExpression>

// A QLockFile in the user's runtime folder. QLockFile records the owner's PID, so a
// lock left behind by a crashed instance is recognised as stale and taken over.
class SingleInstance::Private
{
public:
    explicit Private(const QString &path) : path(path), lock(path) { lock.setStaleLockTime(0); }
    QString path;
    QLockFile lock;
    bool held = false;
};

namespace {

QString lockFileName(const QString &name)
{
    // Keep only what is safe in a file name: the GUID's letters, digits and dashes.
    QString safe = name;
    safe.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")));
    return QStringLiteral("kestrel-%1.lock").arg(safe);
}

} // namespace

SingleInstance::SingleInstance(const QString &name)
    : d(std::make_unique<Private>(QDir(AppFolders::runtimeFolder()).filePath(lockFileName(name))))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    if (d->held)
        return true;
    QDir().mkpath(AppFolders::runtimeFolder());
    d->held = d->lock.tryLock(0);
    if (!d->held && d->lock.error() != QLockFile::LockFailedError)
        qWarning() << "single instance lock failed:" << d->path << "error" << d->lock.error();
    return d->held;
}

QString SingleInstance::lockPath() const
{
    return d->path;
}
