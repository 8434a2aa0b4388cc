// The simulator adapter's control line protocol, both ends. The program's reply parsers
// take any line: what they accept is exactly what the matching reply builder writes.
// The simulator's control socket server gets the same bytes whole and in random chunks
// over a real socket: its handler sees the same request lines either way.
#include "fuzz/support/chunker.h"
#include "fuzz/support/fuzzsupport.h"

#include "platform/simadapterprotocol.h"
#include "tools/chassis-sim/adaptercontrolserver.h"
#include "tools/chassis-sim/simlog.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The simulator defines its log category in its main source, which is not built here.
Q_LOGGING_CATEGORY(lcSim, "kestrel.sim", QtInfoMsg)

using namespace SimAdapterProtocol;

namespace {

QByteArray withLineEnd(QByteArray line)
{
    if (!line.endsWith(kLineEnd))
        line += kLineEnd;
    return line;
}

void parseReplies(const QByteArray &line)
{
    BoardMode mode = BoardMode::Reset;
    QByteArray reason;
    if (parseModeReply(line, &mode, &reason))
        FUZZ_CHECK(modeReply(mode) == withLineEnd(line));
    QByteArray marker;
    if (parsePreparedReply(line, &marker, &reason)) {
        FUZZ_CHECK(marker.isEmpty() || validMarker(marker));
        FUZZ_CHECK(preparedReply(marker) == withLineEnd(line));
    }
    QList<QByteArray> paths;
    if (parsePortReply(line, &paths, &reason))
        FUZZ_CHECK(portReply(paths) == withLineEnd(line));
    QByteArray json;
    if (parseReportsReply(line, &json, &reason)) {
        FUZZ_CHECK(json.startsWith('{') && json.endsWith('}'));
        FUZZ_CHECK(reportsReply(json) == withLineEnd(line));
    }
    quint8 pattern = 0;
    if (parseCbusPattern(line, &pattern))
        FUZZ_CHECK(line.toLower() == QByteArray::number(pattern, 16).rightJustified(2, '0'));
    // A log text never smuggles in a second request.
    FUZZ_CHECK(logRequest(line).count(kLineEnd) == 1);
}

// The request lines the server hands its handler for the bytes, sent in the chunks given.
QList<QByteArray> serve(const QList<QByteArray> &chunks, int *replies)
{
    QList<QByteArray> lines;
    AdapterControlServer server([&lines](const QByteArray &line) {
        lines.append(line);
        return modeReply(BoardMode::Normal);
    });
    const QString socketPath = QDir(FuzzSupport::scratchFolder()).filePath(QStringLiteral("control"));
    QString error;
    FUZZ_CHECK(server.listen(socketPath, &error));
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    FUZZ_CHECK(client >= 0 && ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    server.acceptClient();
    FUZZ_CHECK(server.clientFds().size() == 1);
    const int served = server.clientFds().front();
    // The client reads the replies as they come, as a well-behaved one does: the server
    // drops a client that lets its replies pile up.
    char buffer[4096];
    *replies = 0;
    auto takeReplies = [&] {
        ssize_t got;
        while ((got = recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            *replies += int(QByteArray(buffer, int(got)).count(kLineEnd));
    };
    for (const QByteArray &chunk : chunks) {
        if (server.clientFds().empty())
            break; // dropped: a line ran too long
        FUZZ_CHECK(::write(client, chunk.constData(), size_t(chunk.size())) == chunk.size());
        server.readClient(served);
        takeReplies();
    }
    ::shutdown(client, SHUT_WR);
    takeReplies();
    ::close(client);
    server.close();
    FUZZ_CHECK(!QFileInfo::exists(socketPath));
    return lines;
}

void serverRun(const QByteArray &stream)
{
    // Each line the handler gets is one request: no line end in it, no longer than allowed.
    int wholeReplies = 0;
    const QList<QByteArray> whole = serve(Chunker::split(stream, 1024), &wholeReplies);
    for (const QByteArray &line : whole) {
        FUZZ_CHECK(!line.contains(kLineEnd));
        FUZZ_CHECK(line.size() <= kMaxLineLength);
        parseReplies(line);
    }
    int replies = 0;
    const QList<QByteArray> chunked = serve(Chunker::split(stream, 3), &replies);
    // A line that ran too long ends the connection; the lines before it are the same.
    const int common = qMin(whole.size(), chunked.size());
    FUZZ_CHECK(whole.mid(0, common) == chunked.mid(0, common));
    if (stream.size() <= kMaxLineLength)
        FUZZ_CHECK(whole == chunked);
    FUZZ_CHECK(replies >= chunked.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 16 * 1024)
        return -1;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    // First byte even: the rest is a reply line for the program's parsers; odd: bytes a
    // client sends to the simulator's control socket.
    if (data[0] % 2 == 0)
        parseReplies(rest);
    else
        serverRun(rest);
    return 0;
}
