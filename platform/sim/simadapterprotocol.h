#pragma once
// Wire format of the chassis simulator's adapter control socket (a Unix domain stream
// socket). The program's simulator adapter backend speaks it in place of driving the
// CBUS pins of a real FT232R; kestrel-sim answers it. Header-only so that both sides
// share one definition.
//
// One request per line, one reply line per request, ASCII, lines end with '\n':
//   "CBUS f4"     apply a CBUS bit-bang pattern (two hex digits: high nibble = pins that
//                 are outputs, low nibble = their levels, CBUS3..CBUS0)
//                 -> "OK normal" | "OK bootloader" | "OK reset"  (the board's state after it)
//   "MODE?"       -> "OK normal" | "OK bootloader" | "OK reset"
//   "PORT?"       the serial port this adapter serves -> "OK <pty path>[ <link path>]"
//   "LOG <text>"  the board sends <text> as a device log line -> "OK normal"
//   "PREPARED?"   the preparation marker in the adapter's EEPROM
//                 -> "OK prepared <marker>" | "OK unprepared"
//   "PREPARE <marker>"  program the EEPROM with the four-character preparation marker
//                 -> "OK prepared <marker>" (the marker now stored); the board keeps its
//                 state, and as on a real FT232R the CBUS pins stay in their old function
//                 until the adapter enumerates again
//   "REPLUG"      the adapter is unplugged and plugged in again: an EEPROM written since
//                 takes effect -> "OK <mode>"
//   "REPORTS?"    the host reports the chassis has received
//                 -> "OK {"resourceReports": n, "portReports": m, "lastResourceReport":
//                    "<hex>", "lastPortReport": "<hex>"}" (JSON on one line)
// Anything refused -> "ERR <reason>"; "CBUS" on an unprepared adapter -> "ERR adapter not
// prepared", on one prepared since its last enumeration -> "ERR adapter needs a replug".
#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace SimAdapterProtocol {

// Board wiring behind the adapter's CBUS pins (a pattern's high nibble makes a pin an
// output, its low nibble gives the output levels, bit 3 = CBUS3 ... bit 0 = CBUS0):
//   CBUS3  the microcontroller's reset line (NRST). Output low holds the board in reset;
//          output high, or an input (pulled up on the board), releases it.
//   CBUS2  BOOT0. Sampled when reset is released: high starts the STM32 system
//          bootloader, low the firmware. As an input it is pulled down (firmware).
//   CBUS1, CBUS0  not connected on the board; driven low as outputs by every pattern.
constexpr quint8 kResetPin = 0x08;
constexpr quint8 kBoot0Pin = 0x04;
constexpr int kDirectionShift = 4;

enum class BoardMode
{
    Normal,     // running its firmware, answering EMB frames
    Bootloader, // running the STM32 system bootloader
    Reset       // held in reset: silent
};

constexpr char kCbusRequest[] = "CBUS";
constexpr char kModeRequest[] = "MODE?";
constexpr char kLogRequest[] = "LOG";
constexpr char kPreparedRequest[] = "PREPARED?";
constexpr char kPrepareRequest[] = "PREPARE";
constexpr char kReportsRequest[] = "REPORTS?";
constexpr char kPortRequest[] = "PORT?";
constexpr char kReplugRequest[] = "REPLUG";
constexpr char kNeedsReplugReason[] = "adapter needs a replug";
constexpr char kPreparedState[] = "prepared";
constexpr char kUnpreparedState[] = "unprepared";
constexpr char kNotPreparedReason[] = "adapter not prepared";
constexpr int kMarkerLength = 4;
constexpr char kOkReply[] = "OK";
constexpr char kErrorReply[] = "ERR";
constexpr char kLineEnd = '\n';
// A longer line is refused: the peer is not speaking this protocol.
constexpr int kMaxLineLength = 4096;

inline const char *modeName(BoardMode mode)
{
    switch (mode) {
    case BoardMode::Normal:
        return "normal";
    case BoardMode::Bootloader:
        return "bootloader";
    case BoardMode::Reset:
        return "reset";
    }
    return "reset";
}

// Parses a mode name as sent after "OK ".
inline bool parseModeName(const QByteArray &name, BoardMode *mode)
{
    for (BoardMode candidate : {BoardMode::Normal, BoardMode::Bootloader, BoardMode::Reset}) {
        if (name == modeName(candidate)) {
            *mode = candidate;
            return true;
        }
    }
    return false;
}

inline QByteArray cbusRequest(quint8 pattern)
{
    return QByteArray(kCbusRequest) + ' ' + QByteArray::number(pattern, 16).rightJustified(2, '0') + kLineEnd;
}

inline QByteArray modeRequest()
{
    return QByteArray(kModeRequest) + kLineEnd;
}

// The text must not contain a line end; anything after one is cut off.
inline QByteArray logRequest(const QByteArray &text)
{
    const int end = text.indexOf(kLineEnd);
    return QByteArray(kLogRequest) + ' ' + (end < 0 ? text : text.left(end)) + kLineEnd;
}

inline QByteArray preparedRequest()
{
    return QByteArray(kPreparedRequest) + kLineEnd;
}

inline QByteArray prepareRequest(const QByteArray &marker)
{
    return QByteArray(kPrepareRequest) + ' ' + marker + kLineEnd;
}

inline QByteArray portRequest()
{
    return QByteArray(kPortRequest) + kLineEnd;
}

inline QByteArray replugRequest()
{
    return QByteArray(kReplugRequest) + kLineEnd;
}

// paths: the pty path, then the stable link, if any; none holds a space.
inline QByteArray portReply(const QList<QByteArray> &paths)
{
    QByteArray line(kOkReply);
    for (const QByteArray &path : paths)
        line += ' ' + path;
    return line + kLineEnd;
}

// Reads the reply to "PORT?": the paths the adapter's port goes by, exactly
// "OK <pty path>" or "OK <pty path> <link path>", each path absolute and without blanks.
// False for an "ERR" reply or any other line, with the peer's reason in *reason, if any.
inline bool parsePortReply(QByteArray line, QList<QByteArray> *paths, QByteArray *reason = nullptr)
{
    if (line.endsWith(kLineEnd)) {
        line.chop(1);
    }
    const QByteArray okPrefix = QByteArray(kOkReply) + ' ';
    if (line.startsWith(okPrefix)) {
        const QList<QByteArray> fields = line.mid(okPrefix.size()).split(' ');
        bool valid = fields.size() == 1 || fields.size() == 2;
        for (const QByteArray &path : fields) {
            // The split leaves empty fields for doubled or outer blanks.
            valid = valid && path.startsWith('/');
            for (char c : path)
                valid = valid && static_cast<unsigned char>(c) > 0x20 && c != 0x7F;
        }
        if (valid) {
            *paths = fields;
            return true;
        }
    }
    if (reason) {
        const QByteArray errPrefix = QByteArray(kErrorReply) + ' ';
        *reason = line.startsWith(errPrefix) ? line.mid(errPrefix.size()) : "not a port reply: " + line;
    }
    return false;
}

inline QByteArray reportsRequest()
{
    return QByteArray(kReportsRequest) + kLineEnd;
}

// json: the report record on one line.
inline QByteArray reportsReply(const QByteArray &json)
{
    return QByteArray(kOkReply) + ' ' + json + kLineEnd;
}

// Reads the reply to "REPORTS?": the JSON text in *json. False for an "ERR" reply or any
// other line, with the peer's reason in *reason, if any.
inline bool parseReportsReply(QByteArray line, QByteArray *json, QByteArray *reason = nullptr)
{
    if (line.endsWith(kLineEnd)) {
        line.chop(1);
    }
    const QByteArray okPrefix = QByteArray(kOkReply) + " {";
    const QByteArray errPrefix = QByteArray(kErrorReply) + ' ';
    if (line.startsWith(okPrefix) && line.endsWith('}')) {
        *json = line.mid(okPrefix.size() - 1);
        return true;
    }
    if (reason) {
        *reason = line.startsWith(errPrefix) ? line.mid(errPrefix.size()) : "not a reports reply: " + line;
    }
    return false;
}

// A marker is four printable ASCII characters.
inline bool validMarker(const QByteArray &marker)
{
    if (marker.size() != kMarkerLength) {
        return false;
    }
    for (char c : marker) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// marker: the stored preparation marker; empty for an unprepared adapter.
inline QByteArray preparedReply(const QByteArray &marker)
{
    if (marker.isEmpty())
        return QByteArray(kOkReply) + ' ' + kUnpreparedState + kLineEnd;
    return QByteArray(kOkReply) + ' ' + kPreparedState + ' ' + marker + kLineEnd;
}

inline QByteArray modeReply(BoardMode mode)
{
    return QByteArray(kOkReply) + ' ' + modeName(mode) + kLineEnd;
}

inline QByteArray errorReply(const QByteArray &reason)
{
    return QByteArray(kErrorReply) + ' ' + reason + kLineEnd;
}

// Reads a reply line (with or without its line end). Returns false for an "ERR" reply
// or a line that is no reply at all; *reason then holds the peer's reason, if any.
inline bool parseModeReply(QByteArray line, BoardMode *mode, QByteArray *reason = nullptr)
{
    if (line.endsWith(kLineEnd)) {
        line.chop(1);
    }
    const QByteArray okPrefix = QByteArray(kOkReply) + ' ';
    const QByteArray errPrefix = QByteArray(kErrorReply) + ' ';
    if (line.startsWith(okPrefix)) {
        if (parseModeName(line.mid(okPrefix.size()), mode)) {
            return true;
        }
        if (reason) {
            *reason = "unknown mode: " + line;
        }
        return false;
    }
    if (reason) {
        *reason = line.startsWith(errPrefix) ? line.mid(errPrefix.size()) : "not a reply: " + line;
    }
    return false;
}

// Reads the reply to "PREPARED?" or "PREPARE": the stored marker in *marker, empty for an
// unprepared adapter. False for an "ERR" reply or any other line (a "prepared" without a
// valid marker included), with the peer's reason in *reason, if any.
inline bool parsePreparedReply(QByteArray line, QByteArray *marker, QByteArray *reason = nullptr)
{
    if (line.endsWith(kLineEnd)) {
        line.chop(1);
    }
    const QByteArray okPrefix = QByteArray(kOkReply) + ' ';
    const QByteArray errPrefix = QByteArray(kErrorReply) + ' ';
    const QByteArray preparedPrefix = okPrefix + kPreparedState + ' ';
    if (line == okPrefix + kUnpreparedState) {
        marker->clear();
        return true;
    }
    if (line.startsWith(preparedPrefix) && validMarker(line.mid(preparedPrefix.size()))) {
        *marker = line.mid(preparedPrefix.size());
        return true;
    }
    if (reason) {
        *reason = line.startsWith(errPrefix) ? line.mid(errPrefix.size()) : "not a prepared reply: " + line;
    }
    return false;
}

// Parses the argument of a CBUS request: exactly two hex digits.
inline bool parseCbusPattern(const QByteArray &argument, quint8 *pattern)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    if (argument.size() != 2 || digit(argument.at(0)) < 0 || digit(argument.at(1)) < 0) {
        return false;
    }
    *pattern = quint8(digit(argument.at(0)) * 16 + digit(argument.at(1)));
    return true;
}

} // namespace SimAdapterProtocol
