// kestrel-cli: the program's capabilities without a window. See `kestrel-cli --help`.
#include "cli/kestrelcli.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrel"));
    return KestrelCli().run(QCoreApplication::arguments());
}
