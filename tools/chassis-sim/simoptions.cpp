#include "simoptions.h"

#include <QStringList>

namespace {

const char kDefaultLogLine[] = "VK4800 output unit: firmware started";

bool takeValue(const QStringList &arguments, int *index, QString *value, QString *error)
{
    const QString option = arguments.at(*index);
    if (*index + 1 >= arguments.size()) {
        *error = QStringLiteral("%1 needs a value").arg(option);
        return false;
    }
    *value = arguments.at(++*index);
    return true;
}

bool takeCount(const QStringList &arguments, int *index, int *count, QString *error)
{
    QString value;
    if (!takeValue(arguments, index, &value, error)) {
        return false;
    }
    bool ok = false;
    const int parsed = value.toInt(&ok);
    if (!ok || parsed < 0) {
        *error =
            QStringLiteral("%1 needs a whole number >= 0, not \"%2\"").arg(arguments.at(*index - 1), value);
        return false;
    }
    *count = parsed;
    return true;
}

} // namespace

bool SimOptions::parse(const QStringList &arguments, QString *error)
{
    bool logLineGiven = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        QString text;
        bool ok = true;
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            help = true;
        } else if (option == QLatin1String("--link")) {
            ok = takeValue(arguments, &i, &linkPath, error);
        } else if (option == QLatin1String("--control")) {
            ok = takeValue(arguments, &i, &controlPath, error);
        } else if (option == QLatin1String("--mcu-version")) {
            ok = takeValue(arguments, &i, &text, error);
            mcuVersion = text.toUtf8();
        } else if (option == QLatin1String("--mcu-date")) {
            ok = takeValue(arguments, &i, &text, error);
            mcuDate = text.toUtf8();
        } else if (option == QLatin1String("--fpga-version")) {
            ok = takeValue(arguments, &i, &text, error);
            fpgaVersion = text.toUtf8();
        } else if (option == QLatin1String("--fpga-date")) {
            ok = takeValue(arguments, &i, &text, error);
            fpgaDate = text.toUtf8();
        } else if (option == QLatin1String("--log-line")) {
            ok = takeValue(arguments, &i, &text, error);
            // An empty text asks for no start-up line at all.
            if (!text.isEmpty()) {
                logLines.append(text.toUtf8());
            }
            logLineGiven = true;
        } else if (option == QLatin1String("--silent")) {
            silent = true;
        } else if (option == QLatin1String("--boot")) {
            bootMode = true;
        } else if (option == QLatin1String("--pace")) {
            pace = true;
        } else if (option == QLatin1String("--verbose")) {
            verbose = true;
        } else if (option == QLatin1String("--garbage")) {
            ok = takeCount(arguments, &i, &garbage, error);
        } else if (option == QLatin1String("--chunk")) {
            ok = takeCount(arguments, &i, &chunk, error);
        } else if (option == QLatin1String("--chunk-gap")) {
            ok = takeCount(arguments, &i, &chunkGapMs, error);
        } else if (option == QLatin1String("--drop-every")) {
            ok = takeCount(arguments, &i, &dropEvery, error);
        } else if (option == QLatin1String("--handshake-delay")) {
            ok = takeCount(arguments, &i, &handshakeDelayMs, error);
        } else if (option == QLatin1String("--close-after")) {
            ok = takeCount(arguments, &i, &closeAfter, error);
        } else {
            *error = QStringLiteral("unknown option \"%1\" (see --help)").arg(option);
            return false;
        }
        if (!ok) {
            return false;
        }
    }
    if (!logLineGiven) {
        logLines.append(kDefaultLogLine);
    }
    return true;
}

QString SimOptions::helpText()
{
    return QStringLiteral(
        "Usage: kestrel-sim [options]\n"
        "\n"
        "The virtual chassis: opens a pseudo-terminal, prints \"PTY <slave path>\" as the first\n"
        "line on stdout and answers on it as the VK4800 output unit does, until SIGTERM or\n"
        "SIGINT ends it (the symlink and the control socket are removed then).\n"
        "\n"
        "Normal mode answers the handshake (command 0) with the device identifier, the\n"
        "version query (command 1) for selectors 1 (MCU) and 2 (FPGA), and sends device log\n"
        "lines (command 0x02000500) at every boot into the firmware; other commands get no\n"
        "answer. Bootloader mode answers the sync byte 0x7F with ACK 0x79.\n"
        "\n"
        "Line and board:\n"
        "  --link PATH            create the symlink PATH to the pty slave (replaces an old symlink)\n"
        "  --control PATH         listen on the Unix socket PATH for adapter control\n"
        "                         (\"CBUS f4\", \"MODE?\", \"LOG <text>\"; one reply line each)\n"
        "  --boot                 start in bootloader mode (as if BOOT0 was high at power-up)\n"
        "  --mcu-version TEXT     selector-1 version text (default V1.2.3)\n"
        "  --mcu-date TEXT        selector-1 build date (default \"2026-11-02 10:20:30\")\n"
        "  --fpga-version TEXT    selector-2 version text (default V1.2.3)\n"
        "  --fpga-date TEXT       selector-2 build date (default \"2026-11-02 10:20:30\")\n"
        "  --log-line TEXT        device log line sent at each boot into the firmware; repeatable;\n"
        "                         replaces the default line; an empty TEXT sends none\n"
        "  --pace                 send at the rate of the slave's current line settings\n"
        "                         (start, data, parity and stop bits per byte)\n"
        "\n"
        "Faults:\n"
        "  --silent               never answer the handshake\n"
        "  --garbage N            send N garbage bytes (never 0xBB) before each EMB frame\n"
        "  --chunk N              write everything in chunks of N bytes\n"
        "  --chunk-gap MS         pause between chunks (default 2)\n"
        "  --drop-every N         drop every Nth reply\n"
        "  --handshake-delay MS   wait MS before each handshake reply\n"
        "  --close-after N        hang up the line (close the pty master) once the replies to N\n"
        "                         received frames have left\n"
        "\n"
        "Other:\n"
        "  --verbose              log every frame received and sent on stderr\n"
        "  --help, -h             show this text\n");
}
