#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestPaths {

QString binDir()
{
    static const QString dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return dir;
}

QString sim()
{
    return QDir(binDir()).filePath(QStringLiteral("kestrel-sim"));
}

QString cli()
{
    return QDir(binDir()).filePath(QStringLiteral("kestrel-cli"));
}

QString pack()
{
    return QDir(binDir()).filePath(QStringLiteral("kestrel-pack"));
}

QString sourceDir()
{
    static const QString dir = [] {
        const QString fromEnv = qEnvironmentVariable("TestPaths::sourceDir()");
        if (!fromEnv.isEmpty())
            return fromEnv;
        QFile recorded(QDir(binDir()).filePath(QStringLiteral("kestrel-tests-source-dir")));
        if (!recorded.open(QIODevice::ReadOnly))
            qFatal("the tests cannot tell where the source tree is: %s is missing",
                   qPrintable(recorded.fileName()));
        return QString::fromUtf8(recorded.readAll()).trimmed();
    }();
    return dir;
}

QString testDataDir()
{
    return sourceDir() + QStringLiteral("/tests");
}

} // namespace TestPaths
