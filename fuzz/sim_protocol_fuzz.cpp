// The simulator adapter's control line protocol, both real ends. The program's reply
// parsers take any line: what they accept is exactly what the matching reply builder
// writes. The program's SimAdapter asks a socket that answers the input's bytes: it takes
// a mode or a preparation state only from a reply in exactly the documented form. The
// simulator itself (the whole of tools/chassis-sim but its main, serving its control socket
// on a thread of its own) gets the input's bytes as requests, whole or in random chunks:
// every reply it writes is one the program's parsers understand, it answers no more lines
// than it got, and afterwards the program's SimAdapter still finds it serving.
#include "fuzz/support/chunker.h"
#include "fuzz/support/fuzzsupport.h"

#include "platform/sim/simadapter.h"
#include "platform/sim/simadapterprotocol.h"
#include "tools/chassis-sim/chassissim.h"
#include "tools/chassis-sim/simlog.h"
#include "tools/chassis-sim/simoptions.h"

#include <QDir>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

int connectTo(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    FUZZ_CHECK(size_t(name.size()) < sizeof address.sun_path);
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    return fd;
}

// Everything fd delivers until the peer closes it, or until no byte came for waitMs.
QByteArray readAll(int fd, int waitMs)
{
    QByteArray got;
    char buffer[4096];
    pollfd one{fd, POLLIN, 0};
    while (poll(&one, 1, waitMs) > 0) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, int(n));
    }
    return got;
}

// A socket that answers every connection with the bytes of the current input and closes
// it: the far end for the program's SimAdapter. Its thread owns the listening socket;
// g_answer is guarded by g_answerMutex; stopped through g_fakeStop and joined at exit.
std::mutex g_answerMutex;
QByteArray g_answer;
int g_fakeStop[2] = {-1, -1};
std::thread *g_fakeThread = nullptr;
QString g_fakePath;

void serveAnswers(int listening)
{
    for (;;) {
        pollfd fds[2] = {{listening, POLLIN, 0}, {g_fakeStop[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || fds[1].revents)
            break;
        const int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The request line first, as a simulator reads it.
        QByteArray request;
        char byte;
        pollfd in{client, POLLIN, 0};
        while (!request.endsWith('\n') && poll(&in, 1, 1000) > 0 && recv(client, &byte, 1, 0) == 1)
            request.append(byte);
        QByteArray answer;
        {
            std::lock_guard<std::mutex> lock(g_answerMutex);
            answer = g_answer;
        }
        (void)!::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        ::close(client);
    }
    ::close(listening);
}

// The real simulator, serving on its own thread until it gets SIGTERM at exit.
SimOptions *g_simOptions = nullptr;
std::thread *g_simThread = nullptr;

void stopHelpers()
{
    if (g_simThread) {
        pthread_kill(g_simThread->native_handle(), SIGTERM); // its signal fd takes it
        g_simThread->join();
    }
    if (g_fakeThread) {
        (void)!::write(g_fakeStop[1], "x", 1);
        g_fakeThread->join();
    }
}

void startHelpers()
{
    const QDir scratch(FuzzSupport::scratchFolder());
    g_fakePath = scratch.filePath(QStringLiteral("fake-control"));
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(g_fakePath);
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    FUZZ_CHECK(listening >= 0 && ::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
               ::listen(listening, 8) == 0);
    FUZZ_CHECK(pipe2(g_fakeStop, O_CLOEXEC) == 0);
    g_fakeThread = new std::thread(serveAnswers, listening);

    g_simOptions = new SimOptions;
    g_simOptions->controlPath = scratch.filePath(QStringLiteral("sim-control"));
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    g_simThread = new std::thread([&started] {
        ChassisSim sim(*g_simOptions);
        QString error;
        const bool ok = sim.start(&error);
        started.set_value(ok);
        if (ok)
            sim.run();
    });
    if (!ready.get()) {
        std::fprintf(stderr, "fuzz: the simulator did not start\n");
        std::abort();
    }
    std::atexit(stopHelpers);
}

QByteArray firstLine(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\n');
    return end < 0 ? bytes : bytes.left(end + 1);
}

// The program's SimAdapter against a socket that answers bytes.
void clientRun(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> lock(g_answerMutex);
        g_answer = bytes;
    }
    const SimAdapter adapter(g_fakePath, std::chrono::milliseconds(0), std::chrono::milliseconds(500));
    BoardMode mode = BoardMode::Reset;
    QString error;
    if (adapter.queryMode(&mode, &error))
        FUZZ_CHECK(firstLine(bytes) == modeReply(mode));
    else
        FUZZ_CHECK(!error.isEmpty());
    bool prepared = false;
    if (adapter.queryPrepared(&prepared, &error)) {
        QByteArray marker;
        FUZZ_CHECK(parsePreparedReply(firstLine(bytes), &marker));
        FUZZ_CHECK(firstLine(bytes) == preparedReply(marker));
        // Prepared when a position holds the marker's character there (the FT232R's test).
        bool anyPosition = false;
        for (int i = 0; marker.size() == 4 && i < 4; ++i)
            anyPosition = anyPosition || marker.at(i) == "kstr"[i];
        FUZZ_CHECK(prepared == anyPosition);
    }
}

// Whether line (with its line end) is a reply the program understands.
bool understood(const QByteArray &line)
{
    BoardMode mode;
    QByteArray reason;
    QByteArray marker;
    QList<QByteArray> paths;
    QByteArray json;
    if (parseModeReply(line, &mode, &reason) || parsePreparedReply(line, &marker) ||
        parsePortReply(line, &paths) || parseReportsReply(line, &json))
        return true;
    // An error reply: refused with its reason.
    return !parseModeReply(line, &mode, &reason) && !reason.isEmpty() && line.startsWith("ERR ");
}

// The bytes as requests to the real simulator, in the chunks given.
void simulatorRun(const QByteArray &stream, int maxChunk)
{
    const int fd = connectTo(g_simOptions->controlPath);
    QByteArray replies;
    for (const QByteArray &chunk : Chunker::split(stream, maxChunk)) {
        if (::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) != chunk.size())
            break; // dropped: a line ran too long
        // Read what came so far, as a client that keeps up does.
        replies += readAll(fd, 0);
    }
    ::shutdown(fd, SHUT_WR);
    replies += readAll(fd, 2000);
    ::close(fd);
    int lines = 0;
    for (int from = 0, end; (end = replies.indexOf('\n', from)) >= 0; from = end + 1, ++lines)
        FUZZ_CHECK(understood(replies.mid(from, end + 1 - from)));
    // Nothing half written, and no more answers than requests.
    FUZZ_CHECK(replies.isEmpty() || replies.endsWith('\n'));
    FUZZ_CHECK(lines <= stream.count('\n') + 1);
    // Still serving, and the program's adapter still understands it.
    BoardMode mode;
    QString error;
    FUZZ_CHECK(SimAdapter(g_simOptions->controlPath, std::chrono::milliseconds(0), std::chrono::milliseconds(2000))
                   .queryMode(&mode, &error));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    startHelpers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 16 * 1024)
        return -1;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    // First byte even: the rest is a reply for the program's parsers and its adapter; odd:
    // bytes a client sends to the simulator's control socket, whole or in small chunks.
    if (data[0] % 2 == 0) {
        parseReplies(rest);
        clientRun(rest);
    } else {
        simulatorRun(rest, data[0] & 2 ? 3 : 1024);
    }
    return 0;
}
