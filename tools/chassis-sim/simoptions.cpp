#include "simoptions.h"

#include <QStringList>

namespace {

const char kDefaultLogLine[] = "VK4800 output unit: firmware started";
// The flash the bootloader serves (see FlashMemory).
constexpr quint64 kFlashBase = 0x08000000;
constexpr quint64 kFlashSize = 512 * 1024;
// Error code of a block refused by --refuse-block without a code of its own.
constexpr quint16 kDefaultRefusalCode = 1;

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

bool parseBlockNumber(const QString &text, quint32 *number)
{
    bool ok = false;
    *number = text.toUInt(&ok);
    return ok;
}

// "N" or "N:CODE"; CODE is a non-zero 16-bit error code, kDefaultRefusalCode when left out.
bool takeBlockFault(const QStringList &arguments, int *index, quint32 *number, quint16 *code, QString *error)
{
    QString value;
    if (!takeValue(arguments, index, &value, error)) {
        return false;
    }
    const QString option = arguments.at(*index - 1);
    const int colon = value.indexOf(QLatin1Char(':'));
    bool ok = parseBlockNumber(colon < 0 ? value : value.left(colon), number);
    if (ok && colon >= 0) {
        if (!code) {
            ok = false;
        } else {
            const uint parsed = value.mid(colon + 1).toUInt(&ok);
            ok = ok && parsed > 0 && parsed <= 0xFFFF;
            *code = quint16(parsed);
        }
    }
    if (!ok) {
        *error = code ? QStringLiteral("%1 needs N or N:CODE (CODE 1..65535), not \"%2\"").arg(option, value)
                      : QStringLiteral("%1 needs a block number, not \"%2\"").arg(option, value);
    }
    return ok;
}

// Decimal or 0x hex, in [minimum, maximum].
bool takeNumber(const QStringList &arguments, int *index, uint minimum, uint maximum, uint *number,
                QString *error)
{
    QString value;
    if (!takeValue(arguments, index, &value, error)) {
        return false;
    }
    bool ok = false;
    *number = value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? value.mid(2).toUInt(&ok, 16)
                                                                         : value.toUInt(&ok, 10);
    if (!ok || *number < minimum || *number > maximum) {
        *error = QStringLiteral("%1 needs a number %2..%3, not \"%4\"")
                     .arg(arguments.at(*index - 1))
                     .arg(minimum)
                     .arg(maximum)
                     .arg(value);
        return false;
    }
    return true;
}

// "SUBCODE:BYTES", both decimal or 0x hex; SUBCODE 0..255, BYTES 0..65535.
bool takeShortAnswer(const QStringList &arguments, int *index, int *subCode, int *bytes, QString *error)
{
    QString value;
    if (!takeValue(arguments, index, &value, error)) {
        return false;
    }
    const auto parse = [](const QString &text, uint maximum, int *out) {
        bool ok = false;
        const uint n = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16)
                                                                                 : text.toUInt(&ok, 10);
        *out = int(n);
        return ok && n <= maximum;
    };
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() != 2 || !parse(parts.at(0), 0xFF, subCode) || !parse(parts.at(1), 0xFFFF, bytes)) {
        *error = QStringLiteral("%1 needs SUBCODE:BYTES, not \"%2\"").arg(arguments.at(*index - 1), value);
        return false;
    }
    return true;
}

// "ADDR" or "ADDR=VALUE": ADDR inside the flash, VALUE a byte; both decimal or 0x hex.
bool takeWrongByte(const QStringList &arguments, int *index, qint64 *address, int *byte, QString *error)
{
    QString value;
    if (!takeValue(arguments, index, &value, error)) {
        return false;
    }
    const auto parse = [](const QString &text, quint64 maximum, quint64 *out) {
        bool ok = false;
        *out = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
                                                                         : text.toULongLong(&ok, 10);
        return ok && *out <= maximum;
    };
    const QStringList parts = value.split(QLatin1Char('='));
    quint64 where = 0;
    quint64 stored = 0;
    const bool ok = parts.size() <= 2 && parse(parts.at(0), 0xFFFFFFFFu, &where) && where >= kFlashBase &&
                    where < kFlashBase + kFlashSize &&
                    (parts.size() == 1 || parse(parts.at(1), 0xFF, &stored));
    if (!ok) {
        *error = QStringLiteral("%1 needs ADDR[=VALUE] with ADDR in 0x08000000..0x0807FFFF and VALUE "
                                "0..255, not \"%2\"")
                     .arg(arguments.at(*index - 1), value);
        return false;
    }
    *address = qint64(where);
    *byte = parts.size() == 2 ? int(stored) : -1;
    return true;
}

bool takeBootId(const QStringList &arguments, int *index, SimOptions::BootId *bootId, QString *error)
{
    QString value;
    if (!takeValue(arguments, index, &value, error)) {
        return false;
    }
    if (value == QLatin1String("capture")) {
        *bootId = SimOptions::BootId::Capture;
    } else if (value == QLatin1String("backplane")) {
        *bootId = SimOptions::BootId::Backplane;
    } else if (value == QLatin1String("none")) {
        *bootId = SimOptions::BootId::None;
    } else {
        *error = QStringLiteral("--boot-id needs capture, backplane or none, not \"%1\"").arg(value);
        return false;
    }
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
        } else if (option == QLatin1String("--dump-images")) {
            ok = takeValue(arguments, &i, &dumpDir, error);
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
        } else if (option == QLatin1String("--close-mid-frame")) {
            closeMidFrame = true;
        } else if (option == QLatin1String("--chatter-before-reset")) {
            ok = takeValue(arguments, &i, &text, error);
            chatterBeforeReset = text.toUtf8();
        } else if (option == QLatin1String("--refuse-block")) {
            quint32 block = 0;
            quint16 code = kDefaultRefusalCode;
            ok = takeBlockFault(arguments, &i, &block, &code, error);
            refuseBlocks.insert(block, code);
        } else if (option == QLatin1String("--drop-ack")) {
            quint32 block = 0;
            ok = takeBlockFault(arguments, &i, &block, nullptr, error);
            dropAckBlocks.insert(block);
        } else if (option == QLatin1String("--close-during-block")) {
            quint32 block = 0;
            ok = takeBlockFault(arguments, &i, &block, nullptr, error);
            closeDuringBlocks.insert(block);
        } else if (option == QLatin1String("--boot-id")) {
            ok = takeBootId(arguments, &i, &bootId, error);
        } else if (option == QLatin1String("--no-extended-erase")) {
            extendedErase = false;
        } else if (option == QLatin1String("--nack-chunk")) {
            ok = takeCount(arguments, &i, &nackChunk, error);
        } else if (option == QLatin1String("--flash-wrong-byte")) {
            ok = takeWrongByte(arguments, &i, &wrongByteAddress, &wrongByteValue, error);
        } else if (option == QLatin1String("--read-protected")) {
            readProtected = true;
        } else if (option == QLatin1String("--mute-after")) {
            ok = takeCount(arguments, &i, &muteAfter, error);
        } else if (option == QLatin1String("--flash-erased")) {
            flashErased = true;
        } else if (option == QLatin1String("--dump-flash")) {
            ok = takeValue(arguments, &i, &flashDumpPath, error);
        } else if (option == QLatin1String("--output-write-error")) {
            uint code = 0;
            ok = takeNumber(arguments, &i, 1, 0xFFFF, &code, error);
            outputWriteError = quint16(code);
        } else if (option == QLatin1String("--misstore-split")) {
            uint mode = 0;
            ok = takeNumber(arguments, &i, 0, 0xFF, &mode, error);
            misstoredSplit = int(mode);
        } else if (option == QLatin1String("--selfcheck")) {
            ok = takeValue(arguments, &i, &text, error) && selfCheck.apply(text, error);
        } else if (option == QLatin1String("--selfcheck-silent")) {
            uint subCode = 0;
            ok = takeNumber(arguments, &i, 0, 0xFF, &subCode, error);
            selfCheckSilent.insert(int(subCode));
        } else if (option == QLatin1String("--selfcheck-short")) {
            int subCode = 0;
            int bytes = 0;
            ok = takeShortAnswer(arguments, &i, &subCode, &bytes, error);
            selfCheckShort.insert(subCode, bytes);
        } else if (option == QLatin1String("--report-dump")) {
            ok = takeValue(arguments, &i, &reportDumpPath, error);
        } else if (option == QLatin1String("--keep-old-version")) {
            keepOldVersion = true;
        } else if (option == QLatin1String("--adapter-unprepared")) {
            adapterUnprepared = true;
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
        "version query (command 1) for selectors 1 (MCU) and 2 (FPGA), the self-check and\n"
        "the output settings (below), the firmware transfer (below), and sends device log\n"
        "lines (command 0x02000500) at every boot into the firmware; other commands get no\n"
        "answer. Every answer carries the request's command code and write flag.\n"
        "\n"
        "Self-check (command 1, read, payload 00 <sub-code> 00): data byte 1 repeats the\n"
        "sub-code, bytes 0 and 2 are 0, the values start at byte 3:\n"
        "   1  the MCU version answer: binary build time at 3..9 (u16 year, month, day, hour,\n"
        "      minute, second) from the MCU date when it reads \"YYYY-MM-DD hh:mm:ss\", else\n"
        "      zeros; version text at 16 (16 bytes), date text at 38 (30 bytes)\n"
        "   2  the FPGA version answer (texts as for 1)\n"
        "   3  IC state bits (default 0x7F)    5  SPI flash state (default 1)\n"
        "  11  board temperature (default 45)  12  supply voltage in volts (default 12)\n"
        "  10  FPGA temperature (60), DDR state (1), FPGA build time: u16 year at 5, month,\n"
        "      day, hour, minute, second at 7..11, u16 milliseconds at 12 (2026/11/2 10:20:30:0)\n"
        "\n"
        "Output settings (little-endian; a read carries 00, its answer the value):\n"
        "  0x01000300  timing: the 25-byte timing block (power-up 1920x1080 at 60 Hz)\n"
        "  0x01000103  output mode: write 02 <mode>; read answers 02 <mode> (power-up 2, 4K)\n"
        "  0x01000104  interface: write <selector> <pass-through> <interface>; read answers\n"
        "              the same (power-up 02 00 02: HDMI, no pass-through)\n"
        "  0x01000105  split mode: write 00 <mode>; read answers 00 <mode> (power-up 0)\n"
        "  0x00000005  factory reset: write 00 01 00 10 restores the power-up settings\n"
        "  0x02000100  a transfer start to target 0x1000 opens the settings area (one\n"
        "              custom-timing byte, power-up 0) instead of an image transfer; the next\n"
        "              block (0x02000400: u32 offset 0, the byte) stores it, answered with the\n"
        "              offset as data\n"
        "  0x02000401  area read (u32 offset, u32 length): answers offset and length, then\n"
        "              that many area bytes (at most 64)\n"
        "A write of the wrong size, or a block with an offset other than 0, is refused with\n"
        "error code 5 and changes nothing.\n"
        "\n"
        "Host reports: resource reports (write 0xE0000010, 80 bytes) and port reports (write\n"
        "0xE0000300, 128 bytes) get no answer; the last payload of each and their counts are\n"
        "kept, shown by the control socket's \"REPORTS?\" and by --report-dump as\n"
        "{\"resourceReports\": n, \"portReports\": m, \"lastResourceReport\": \"<hex>\",\n"
        "\"lastPortReport\": \"<hex>\"}.\n"
        "\n"
        "Bootloader mode is the STM32 USART bootloader (ST AN3155) over the main flash:\n"
        "512 KiB at 0x08000000 in 256 pages of 2 KiB; a byte can be written only while erased\n"
        "(0xFF). It acknowledges the first sync byte 0x7F with 0x79 (earlier\n"
        "bytes are ignored, a later 0x7F is NACKed with 0x1F) and serves Get, Get Version\n"
        "(3.1), Get ID (PID 0x0446: STM32F302xD/E, F303xD/E), Read Memory, Go, Write Memory,\n"
        "Erase (global 0xFF 0x00, or a page list) and Extended Erase (mass 0xFFFF, or a page\n"
        "list; bank erases are NACKed). A wrong complement, checksum, address or count, an\n"
        "unknown command, or a write over bytes that are not erased is NACKed and changes\n"
        "nothing. Go to a flash address starts the firmware. Whenever the board boots into\n"
        "its firmware (the leave patterns, or Go) after the flash changed, the flash is scanned\n"
        "for the markers below and sets the MCU version and date (selector 1) as an image does.\n"
        "\n"
        "The firmware starts only from a whole program, as a real part checks its program\n"
        "before it jumps to it: the flash must carry \"KESTREL-LENGTH=<decimal>\" (the program's\n"
        "length in bytes from 0x08000000, the digits ended by any other byte) and\n"
        "\"KESTREL-VERSION=\", both inside that length, and every byte of that length must have\n"
        "been written since its page was last erased. At power-up the flash holds such a\n"
        "program (1024 bytes, carrying the --mcu-version and --mcu-date texts). A board whose\n"
        "flash is not whole (erased, or a write cut off half way) stays in its bootloader at\n"
        "every restart and after a Go: the bootloader answers, the firmware does not. \"MODE?\"\n"
        "still reports what the adapter's pins selected, as a real adapter cannot see more.\n"
        "\n"
        "Firmware transfer: a start (write 0x02000100: u32 length, u32 target other than 0x1000,\n"
        "u16 index) opens a transfer, abandoning one in progress (or an open settings area);\n"
        "blocks (write 0x02000400: u32 number, then 1 to 2048 image bytes) must come numbered\n"
        "0, 1, 2, ... Each is answered with its command code, the write flag and the block\n"
        "number as data; error code 0 means accepted. Refused blocks change nothing:\n"
        "   1  refused by --refuse-block (default code)\n"
        "   2  no transfer open (none started, or the last one completed)\n"
        "   3  block out of order\n"
        "   4  block would pass the announced length\n"
        "   5  malformed: start payload not 10 bytes, length 0 or above 256 MiB, block without\n"
        "      a number or with no or more than 2048 image bytes (also answers a bad start)\n"
        "When all announced bytes are in, the image is complete and kept for its (target,\n"
        "index); a later one for the same part replaces it. A board reset loses a transfer in\n"
        "progress. At the next boot into the firmware (the adapter's leave patterns) every\n"
        "image completed since the last boot is installed, in the order they completed:\n"
        "target 1 sets the FPGA version and date (selector 2), targets 4 and 256 the MCU ones\n"
        "(selector 1). The version is the text after \"KESTREL-VERSION=\" in the image, up to the\n"
        "first NUL or non-printable byte, at most 16 characters; \"KESTREL-DATE=\" gives the\n"
        "date likewise, at most 30. A missing marker leaves its text as it was. Until that boot\n"
        "the old versions are reported.\n"
        "\n"
        "Line and board:\n"
        "  --link PATH            create the symlink PATH to the pty slave (replaces an old symlink)\n"
        "  --control PATH         listen on the Unix socket PATH for adapter control\n"
        "                         (\"CBUS f4\", \"MODE?\", \"LOG <text>\", \"PREPARED?\",\n"
        "                         \"PREPARE <marker>\", \"REPORTS?\"; one reply line each)\n"
        "  --boot                 start in bootloader mode (as if BOOT0 was high at power-up)\n"
        "  --mcu-version TEXT     selector-1 version text (default V1.2.3)\n"
        "  --mcu-date TEXT        selector-1 build date (default \"2026-11-02 10:20:30\")\n"
        "  --fpga-version TEXT    selector-2 version text (default V1.2.3)\n"
        "  --fpga-date TEXT       selector-2 build date (default \"2026-11-02 10:20:30\")\n"
        "  --log-line TEXT        device log line sent at each boot into the firmware; repeatable;\n"
        "                         replaces the default line; an empty TEXT sends none\n"
        "  --dump-images DIR      write each completed image to DIR/target<T>-index<I>.bin\n"
        "                         (replacing an older one) the moment it completes\n"
        "  --boot-id capture|backplane|none\n"
        "                         answer to the board identification request 0x06 0xF9 in the\n"
        "                         bootloader: 79 33 56 45 46 79, 79 33 56 45 6B 79, or NACK\n"
        "                         0x1F as for any unknown command (none, the default)\n"
        "  --no-extended-erase    NACK Extended Erase (0x44) like an older bootloader; Get then\n"
        "                         lists Erase (0x43)\n"
        "  --flash-erased         start with the flash erased: no firmware starts until a whole\n"
        "                         program is written through the bootloader\n"
        "  --dump-flash FILE      after every Write Memory write the flash from 0x08000000 up to\n"
        "                         the highest byte ever written to FILE (replacing it)\n"
        "  --adapter-unprepared   start with the adapter's EEPROM not yet prepared: \"CBUS\" is\n"
        "                         refused until a \"PREPARE <marker>\" request and a \"REPLUG\"\n"
        "  --report-dump FILE     write the host report record to FILE (replacing it) after\n"
        "                         every report and on exit\n"
        "  --pace                 send at the rate of the slave's current line settings\n"
        "                         (start, data, parity and stop bits per byte), and answer a\n"
        "                         request only once its last byte would have arrived at it\n"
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
        "  --close-mid-frame      with --close-after: the last reply leaves only its first half\n"
        "                         before the hang-up, as when the cable is pulled mid-frame\n"
        "  --chatter-before-reset TEXT\n"
        "                         the firmware sends TEXT just before the adapter holds the\n"
        "                         board in reset (it waits in the line for the next open)\n"
        "  --refuse-block N[:CODE]\n"
        "                         answer every block numbered N with error code CODE\n"
        "                         (default 1) and do not store it; repeatable\n"
        "  --drop-ack N           store every block numbered N but send no answer; repeatable\n"
        "  --close-during-block N hang up the line when a block numbered N arrives (no answer,\n"
        "                         not stored); repeatable\n"
        "  --nack-chunk N         NACK the data of the Nth Write Memory (counted from 0 since the\n"
        "                         boot into the bootloader) and do not write it\n"
        "  --flash-wrong-byte ADDR[=VALUE]\n"
        "                         the flash stores VALUE (default: the written byte XOR 0x01) at\n"
        "                         ADDR (0x08000000..0x0807FFFF) while the Write Memory that\n"
        "                         covers it is acknowledged, as a faulty flash cell would\n"
        "  --read-protected       refuse (NACK) every Read Memory command, as a bootloader with\n"
        "                         read protection active does\n"
        "  --output-write-error CODE\n"
        "                         answer every output settings write (timing, mode, interface,\n"
        "                         split, factory reset, area block) with error code CODE\n"
        "                         (1..65535, decimal or 0x hex); nothing changes\n"
        "  --misstore-split MODE  accept every split-mode write but store MODE (0..255) instead\n"
        "                         of the value written, as a faulty card might\n"
        "  --selfcheck KEY=VALUE[,KEY=VALUE...]\n"
        "                         report other self-check values: voltage, temperature, spi,\n"
        "                         ics, fpgatemp, ddr (0..255, decimal or 0x hex), fpgatime\n"
        "                         (\"YYYY/M/D h:m:s:ms\")\n"
        "  --selfcheck-silent SUBCODE\n"
        "                         leave self-check sub-code SUBCODE unanswered (1 also silences\n"
        "                         the MCU version answer, 2 the FPGA one); repeatable\n"
        "  --selfcheck-short SUBCODE:BYTES\n"
        "                         cut the data of the answer to self-check sub-code SUBCODE\n"
        "                         (1 and 2 also cut the version answers) to its first BYTES\n"
        "                         bytes, the data length field saying so; repeatable\n"
        "  --keep-old-version     the firmware restarts reporting the versions it had before: images\n"
        "                         are received, acknowledged and stored (the flash is written) as\n"
        "                         ever, but no boot installs them\n"
        "  --mute-after N         after N bytes received since the boot into the bootloader, the\n"
        "                         bootloader ignores everything and answers nothing\n"
        "\n"
        "Other:\n"
        "  --verbose              log every frame received and sent, and every firmware block\n"
        "                         accepted or refused, on stderr\n"
        "  --help, -h             show this text\n");
}
