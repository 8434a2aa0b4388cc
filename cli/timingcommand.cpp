#include "cli/timingcommand.h"

#include "cli/kestrelcli.h"
#include "datamodel/timingcalculator.h"

#include <QCommandLineParser>
#include <QJsonDocument>

TimingCommand::TimingCommand(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

QString TimingCommand::text(const TimingResult &t, double rate)
{
    return QStringLiteral("resolution   %1x%2 at %3 Hz\n"
                          "horizontal   active %1, front porch %4, sync %5, back porch %6, total %7\n"
                          "vertical     active %2, front porch %8, sync %9, back porch %10, total %11\n"
                          "polarity     +h +v (both positive, as written)\n"
                          "pixel clock  %12 Hz\n")
        .arg(t.hActive)
        .arg(t.vActive)
        .arg(rate)
        .arg(t.hFrontPorch)
        .arg(t.hSync)
        .arg(t.hBackPorch())
        .arg(t.hTotal())
        .arg(t.vFrontPorch)
        .arg(t.vSync)
        .arg(t.vBackPorch())
        .arg(t.vTotal())
        .arg(t.pixelClock);
}

QJsonObject TimingCommand::jsonOf(const TimingResult &t, double rate)
{
    return QJsonObject{{QStringLiteral("frameRate"), rate},
                       {QStringLiteral("hActive"), t.hActive},
                       {QStringLiteral("hFrontPorch"), t.hFrontPorch},
                       {QStringLiteral("hSync"), t.hSync},
                       {QStringLiteral("hBackPorch"), t.hBackPorch()},
                       {QStringLiteral("hTotal"), t.hTotal()},
                       {QStringLiteral("vActive"), t.vActive},
                       {QStringLiteral("vFrontPorch"), t.vFrontPorch},
                       {QStringLiteral("vSync"), t.vSync},
                       {QStringLiteral("vBackPorch"), t.vBackPorch()},
                       {QStringLiteral("vTotal"), t.vTotal()},
                       {QStringLiteral("hPolarity"), QStringLiteral("+")},
                       {QStringLiteral("vPolarity"), QStringLiteral("+")},
                       {QStringLiteral("pixelClockHz"), double(t.pixelClock)}};
}

int TimingCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption standard(QStringLiteral("standard"), QStringLiteral("15, 2, 1 or 0."),
                                      QStringLiteral("S"), QStringLiteral("15"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON."));
    parser.addOptions({standard, json});
    if (!parser.parse(arguments)) {
        m_err << "kestrel-cli timing: " << parser.errorText() << "\n";
        return KestrelCli::UsageError;
    }
    const QStringList values = parser.positionalArguments();
    bool okW = false, okH = false, okR = false, okS = false;
    const int width = values.value(0).toInt(&okW);
    const int height = values.value(1).toInt(&okH);
    const double rate = values.value(2).toDouble(&okR);
    const int std = parser.value(standard).toInt(&okS);
    if (values.size() != 3 || !okW || !okH || !okR || !okS || width <= 0 || height <= 0 || rate <= 0 ||
        !(std == 15 || std == 2 || std == 1 || std == 0)) {
        m_err
            << "kestrel-cli timing: give WIDTH HEIGHT RATE (positive numbers) and --standard 15, 2, 1 or 0\n";
        return KestrelCli::UsageError;
    }
    TimingResult t;
    if (TimingCalculator::calcTiming(std, width, height, float(rate), t) != 0) {
        m_err << "kestrel-cli timing: no timing for " << width << "x" << height << " at " << rate
              << " Hz with standard " << std << "\n";
        return KestrelCli::CommandFailed;
    }
    if (parser.isSet(json))
        m_out << QJsonDocument(jsonOf(t, rate)).toJson();
    else
        m_out << text(t, rate);
    m_out.flush();
    return KestrelCli::Ok;
}
