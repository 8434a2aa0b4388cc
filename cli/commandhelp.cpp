/*
 * Holds the command-line program's help texts as constant data and hands them out by name. The
 * general overview is one character array, converted on each call. The per-command texts sit in a
 * map that is built on first use and shared by every later lookup. forCommand also serves as the
 * test of whether a word names a command: the dispatcher shows a command's text only when the
 * lookup is not empty. Nothing here checks the texts against the parsers and exit codes they
 * describe, so each text must be edited by hand when those change.
 */
#include "cli/commandhelp.h"

#include <QMap>

namespace {

// Kept as a plain char array read with QString::fromLatin1, which turns each byte into one
// character. The text must therefore stay ASCII: a UTF-8 sequence such as a typographic quote
// would come out as several wrong characters. It is printed on standard output for --help, -h and
// help, and on standard error after a usage error. The exit-status numbers are literal text, not
// taken from the status constants; the signal statuses are 128 plus the signal's number (SIGHUP 1
// gives 129, SIGINT 2 gives 130, SIGTERM 15 gives 143).
const char *const overviewText =
    "Usage: kestrel-cli <command> [options]\n"
    "       kestrel-cli <command> --help\n"
    "\n"
    "Maintenance of the video-processing chassis without the window: firmware versions\n"
    "and upgrades, output settings, the equipment self-check and the host figures the\n"
    "alarm lights are fed with.\n"
    "\n"
    "Commands:\n"
    "  ports [--json]               list the candidate serial ports of the chassis\n"
    "  versions [--port P] [--json] [--wait MS]\n"
    "                               greet the chassis and print its cards with the\n"
    "                               version and build date of every firmware part\n"
    "  upgrade PACKAGE [--port P] [--parts FPGA,IC1,...] [--no-verify] [--json]\n"
    "                               write the firmware of a package (a folder, or a\n"
    "                               package archive whose name contains M620) into the\n"
    "                               card's parts, with a progress bar per part on stderr;\n"
    "                               without --parts every part the package offers; a part\n"
    "                               written through its bootloader is read back and\n"
    "                               compared unless --no-verify\n"
    "  selfcheck [--port P] [--json]\n"
    "                               run the equipment self-check and print every value\n"
    "                               with its unit and verdict\n"
    "  output get [--port P] [--json]\n"
    "                               read the output card's timing and settings\n"
    "  output set --resolution W*H --rate R [--card-class 4k|dvi|hdmi2k|sdi|multi]\n"
    "             [--custom [--hfp N --hsync N --htotal N --vfp N --vsync N --vtotal N]]\n"
    "             [--mode 2k|4k] [--split 2x2|1x4|4x1|1x2|2x1|1x3|3x1]\n"
    "             [--interface hdmi|dp] [--pass-through on|off] [--port P] [--json]\n"
    "                               write a timing (and settings), read them back and\n"
    "                               compare\n"
    "  output reset [--port P]      factory reset of the output card\n"
    "  timing W H R [--standard 15|2|1|0] [--json]\n"
    "                               the timing written for a resolution and rate\n"
    "  monitor [--once] [--json] [--port P]\n"
    "                               sample the host figures the alarm reports carry; with\n"
    "                               a port, also send both reports to the chassis\n"
    "  probe [--port P] [--json]    greet the chassis; when the port stays silent, look\n"
    "                               for a board waiting in its serial bootloader and\n"
    "                               print what answered\n"
    "\n"
    "Options:\n"
    "  -h, --help                   show this text, or with a command, that command's\n"
    "  --prepare-adapter            with any chassis command: an FT232R adapter found\n"
    "                               unprepared is prepared (its EEPROM written) instead of\n"
    "                               only reported; it must then be replugged\n"
    "\n"
    "Files and environment:\n"
    "  The program configuration is Config/Config.ini beside this program (an installed\n"
    "  program reads /usr/share/kestrel/Config/Config.ini), or the file named by\n"
    "  KESTREL_CONFIG. The log is kestrel-cli in the user's Kelvanto/Kestrel/log folder;\n"
    "  a failure names its cause on stderr (and, with --json, as an \"error\" object with\n"
    "  code, message, step and log) and gives the log's path.\n"
    "  Signed packages are trusted through Package/trustedKeys and the .pub files in\n"
    "  /etc/kestrel/trusted-keys.d (or the folder named by KESTREL_TRUSTED_KEYS_DIR) and in\n"
    "  trusted-keys.d beside this program; once a key is trusted, unsigned packages are\n"
    "  refused unless Package/allowUnsigned is true. Switches in the configuration take\n"
    "  true/false, yes/no, on/off or 1/0; any other value is logged and read as off\n"
    "  (for allowUnsigned: unsigned packages are refused).\n"
    "\n"
    "Exit status:\n"
    "  0 success, 1 bad usage, 2 no port, 3 no answer to the handshake or no card\n"
    "  identity, 4 no version answer, 5 unusable package, 6 upgrade failed, 7 the adapter\n"
    "  was prepared and must be replugged, 8 a self-check value is abnormal, 9 the\n"
    "  chassis did not answer everything in time, 10 the card or the timing calculator\n"
    "  refused the request, or the card holds other settings than were written, 11 the\n"
    "  images were written but the equipment did not restart (power-cycle it), 12 the\n"
    "  images were written but a bootloader refused to read its part back (read\n"
    "  protection): written, not verified.\n"
    "  SIGINT, SIGTERM and SIGHUP stop a command at its next safe point (an upgrade\n"
    "  finishes a flash write it has started), release the port, remove what the run\n"
    "  unpacked and say what state the board is in: exit status 130, 143, 129. A second\n"
    "  signal stops at once.\n";

// Keys are the word that follows the program name, so "output" covers get, set and reset in one
// text, and "output set --help" shows all three forms. The word "help" and the options -h and
// --help are not keys; the dispatcher handles those before it looks here. Default values stated in
// the texts, such as 3000 ms for versions --wait, are literals repeated from the command parsers,
// not read from them.
const QMap<QString, QString> &commandTexts()
{
    // A function-local static: it is built on the first call, which C++ guarantees happens once
    // even if two threads arrive together, and it is kept until the program ends. QMap keeps its
    // keys sorted rather than in the order written here, and a key written twice would keep only
    // one of its texts.
    static const QMap<QString, QString> texts = {
        {QStringLiteral("ports"),
         QStringLiteral("Usage: kestrel-cli ports [--json]\n"
                        "\n"
                        "Lists the serial ports that may lead to the chassis: those whose\n"
                        "description is one of Device/portDescriptions, and those named in\n"
                        "Device/ports of the program configuration.\n"
                        "\n"
                        "  --json     print a JSON object {\"ports\": [...]}\n"
                        "\n"
                        "Exit status 0 when there is a port, 2 when there is none.\n")},
        {QStringLiteral("versions"),
         QStringLiteral("Usage: kestrel-cli versions [--port P] [--json] [--wait MS]\n"
                        "\n"
                        "Greets the chassis and prints its cards with the version and build date of\n"
                        "every firmware part.\n"
                        "\n"
                        "  --port P   the serial port (or device path) of the chassis; without it the\n"
                        "             lowest-numbered candidate port\n"
                        "  --json     print JSON\n"
                        "  --wait MS  how long to wait for the version answers (default 3000)\n"
                        "\n"
                        "Exit status 0, or 2 no port, 3 no handshake answer, 4 no or partial version\n"
                        "answer.\n")},
        {QStringLiteral("upgrade"),
         QStringLiteral("Usage: kestrel-cli upgrade PACKAGE [--port P] [--parts LIST] [--no-verify]\n"
                        "                          [--json]\n"
                        "\n"
                        "Writes the firmware images of an upgrade package into the card's parts, one\n"
                        "after the other, with a progress bar per part on stderr, and restarts the\n"
                        "equipment. PACKAGE is a package folder or a package archive (a .zip file whose\n"
                        "name contains M620). A part written through its board's serial bootloader is\n"
                        "read back (Read Memory) and compared with the image before the board restarts:\n"
                        "a differing byte fails the part at its \"verify\" step, naming the address and\n"
                        "both bytes, and leaves the board in its bootloader with its link closed.\n"
                        "\n"
                        "  --port P      the serial port of the chassis\n"
                        "  --parts LIST  comma-separated parts to write: MCU, FPGA, IC1, IC2, IC3\n"
                        "                (default: every part the package offers for the card)\n"
                        "  --no-verify   do not read bootloader-written parts back\n"
                        "  --json        print JSON, with an \"error\" object on failure; each image\n"
                        "                has \"verified\": true, false, or null (not read back: a part\n"
                        "                of the device link, --no-verify, or not reached)\n"
                        "\n"
                        "A failure names the step (part and block) and its cause on stderr.\n"
                        "Exit status 0, or 2, 3, 5 unusable package or program configuration (its\n"
                        "image key), 6 upgrade failed, 7 replug the adapter, 11 written but not\n"
                        "restarted, 12 written, not verified (a bootloader refused to read back: read\n"
                        "protection), 130/143/129 stopped by SIGINT/SIGTERM/SIGHUP.\n")},
        {QStringLiteral("selfcheck"),
         QStringLiteral("Usage: kestrel-cli selfcheck [--port P] [--json]\n"
                        "\n"
                        "Runs the equipment self-check on the chassis' output unit (six sub-queries:\n"
                        "supply voltage, board temperature, MCU build time, SPI flash state, IC states,\n"
                        "FPGA temperature with DDR state and FPGA build time) and prints every value\n"
                        "with its unit and verdict.\n"
                        "\n"
                        "  --port P   the serial port of the chassis\n"
                        "  --json     print JSON; \"missing\" names unanswered sub-queries\n"
                        "\n"
                        "Exit status 0 all normal, 8 a value is abnormal, 9 a sub-query was not\n"
                        "answered (named on stderr), 2 or 3 no chassis.\n")},
        {QStringLiteral("output"),
         QStringLiteral("Usage: kestrel-cli output get [--port P] [--json]\n"
                        "       kestrel-cli output set --resolution W*H --rate R [options]\n"
                        "       kestrel-cli output reset [--port P]\n"
                        "\n"
                        "get    reads the output card's timing, output mode, interface and\n"
                        "       pass-through, split mode and custom-timing flag; every reply of the\n"
                        "       read is required, and only what the card reported is printed\n"
                        "set    builds the timing for the resolution and rate as the window does,\n"
                        "       writes it (and the settings named), reads everything back and compares\n"
                        "reset  restores the card's factory settings\n"
                        "\n"
                        "Options of set:\n"
                        "  --resolution W*H     active size, e.g. 1920*1080\n"
                        "  --rate R             frame rate, e.g. 59.94\n"
                        "  --card-class CLASS   4k, dvi, hdmi2k, sdi or multi (default: the output\n"
                        "                       unit's multi-output card)\n"
                        "  --custom             a custom timing; with all of --hfp N --hsync N\n"
                        "                       --htotal N --vfp N --vsync N --vtotal N its values\n"
                        "  --mode 2k|4k         output mode\n"
                        "  --split MODE         2x2, 1x4, 4x1, 1x2, 2x1, 1x3 or 3x1\n"
                        "  --interface hdmi|dp  output interface\n"
                        "  --pass-through on|off\n"
                        "  --port P             the serial port of the chassis\n"
                        "  --json               print JSON\n"
                        "\n"
                        "Exit status 0, or 1 a request the card cannot take, 9 a reply missing,\n"
                        "10 the card refused, or holds other settings than were written (both shown).\n")},
        {QStringLiteral("timing"),
         QStringLiteral("Usage: kestrel-cli timing W H R [--standard 15|2|1|0] [--json]\n"
                        "\n"
                        "Prints the timing the program writes for a resolution and frame rate: porches,\n"
                        "sync widths, totals and pixel clock, from the preset tables or the CVT\n"
                        "reduced-blanking calculation. Needs no chassis.\n"
                        "\n"
                        "  --standard N  15 preset tables then CVT (default), 2 the SDI table, 1 the\n"
                        "                preset tables only, 0 CVT only\n"
                        "  --json        print JSON\n"
                        "\n"
                        "Exit status 0, 1 bad usage, 10 no timing for that request.\n")},
        {QStringLiteral("monitor"),
         QStringLiteral("Usage: kestrel-cli monitor [--once] [--json] [--port P]\n"
                        "\n"
                        "Samples what the host reporters send the chassis: CPU, NVIDIA GPU, memory and\n"
                        "disk load, the host's IPv4 address, the capture inputs with a locked signal\n"
                        "and those without, the data network ports' links, and the operator's alarm\n"
                        "settings; memoryTotalMiB is the memory total as free -m gives it. Prints a\n"
                        "sample every 5 s until interrupted.\n"
                        "\n"
                        "  --once     print one sample and exit\n"
                        "  --json     print JSON (one object per line without --once)\n"
                        "  --port P   also send the resource report (0xE0000010) and the port report\n"
                        "             (0xE0000300) to the chassis on P, as the reporters do, and print\n"
                        "             what was sent\n"
                        "\n"
                        "Exit status 0, or 2 or 3 no chassis, 10 a report could not be sent.\n")},
        {QStringLiteral("probe"),
         QStringLiteral("Usage: kestrel-cli probe [--port P] [--json]\n"
                        "\n"
                        "Greets the chassis; when the port stays silent, switches the board behind it\n"
                        "into its serial bootloader through the adapter, asks who is there, and\n"
                        "restarts it into its firmware.\n"
                        "\n"
                        "  --port P   the serial port\n"
                        "  --json     print JSON\n")},
    };
    // The reference points into the static map and stays valid for the rest of the program; the
    // map is const, so callers can only read it.
    return texts;
}

} // namespace

// Converted on every call rather than cached; the cost is one pass over the array, paid only when
// the overview is printed.
QString CommandHelp::overview()
{
    // fromLatin1 is given no length, so it reads up to the array's terminating zero.
    return QString::fromLatin1(overviewText);
}

// Gives the text printed for "<command> --help", or for -h anywhere among the command's arguments.
// QMap::value returns an empty QString for an absent key, so an unknown word such as "status"
// yields empty text. The dispatcher takes that to mean the word is no command and lets it fall
// through to the unknown-command message and the overview.
QString CommandHelp::forCommand(const QString &command)
{
    // The match is exact and case-sensitive: "Upgrade", or "upgrade" with a trailing space, finds
    // nothing and is treated like an unknown command.
    return commandTexts().value(command);
}

// Returns the names in the map's sorted key order: monitor, output, ports, probe, selfcheck,
// timing, upgrade, versions. That differs from the order the overview presents them in.
QStringList CommandHelp::commands()
{
    // keys() builds a new list on each call. A new entry in the map appears here and in forCommand
    // at once, but KestrelCli::runCommand keeps its own chain of names, and the overview its own
    // list, so both must be extended too.
    return commandTexts().keys();
}
