// kestrel-sim: the virtual chassis. See --help.
#include "chassissim.h"
#include "simoptions.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    SimOptions options;
    QString error;
    if (!options.parse(arguments, &error)) {
        std::fprintf(stderr, "kestrel-sim: %s\n", qPrintable(error));
        return 2;
    }
    if (options.help) {
        std::fputs(qPrintable(SimOptions::helpText()), stdout);
        return 0;
    }
    if (options.verbose) {
        QLoggingCategory::setFilterRules(QStringLiteral("kestrel.sim.debug=true"));
    }
    ChassisSim sim(options);
    if (!sim.start(&error)) {
        std::fprintf(stderr, "kestrel-sim: %s\n", qPrintable(error));
        return 1;
    }
    return sim.run();
}
