#include "widgets/resourcefiles.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerKestrelResources()
{
    Q_INIT_RESOURCE(resources);
}

// Registered before main() whenever this file is linked in, so the main window's own
// pictures are there even before the first dialog is built.
Q_CONSTRUCTOR_FUNCTION(registerKestrelResources)

void ResourceFiles::init()
{
    static const bool registered = [] {
        registerKestrelResources();
        return true;
    }();
    (void)registered;
}

QString ResourceFiles::styleSheet(const QString &fileName)
{
    init();
    QFile file(QStringLiteral(":/qss/Resources/qss/") + fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString ResourceFiles::imagePath(const QString &fileName)
{
    init();
    return QStringLiteral(":/img/Resources/image/") + fileName;
}
