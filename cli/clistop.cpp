/*
 * Handles the stop signals of a command-line run. The constructor installs onSignal with
 * StopSignals and watches StopSignals' read descriptor, so the first signal's callback runs on the
 * main thread through the event loop. onSignal itself only reads file-scope buffers: setPort and
 * setLeftovers fill these beforehand and publish them through atomics. A first signal only raises
 * the upgrade's stop; a second one prints the board's state, removes the listed leftovers,
 * releases exclusive terminals and exits at once.
 */
#include "cli/clistop.h"

#include "platform/serialline.h"
#include "platform/stopsignals.h"
#include "systemcontrol/controllerfirewareupgrade.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unistd.h>

namespace {

// The port's name for the handler: written once before it is published.
char g_port[256] = "the chassis port";
// Set only after g_port is filled, so onSignal reads the copied name or falls back to its own
// text; once set, later setPort calls are ignored.
std::atomic<bool> g_portSet{false};
// The leftovers: entries of a type byte ('f' file, 'd' folder) and a NUL-terminated path,
// one after the other, in the order they are removed.
char g_leftovers[65536];
// Stored last by setLeftovers and reset to 0 first, so a signal during the rewrite finds an empty
// list rather than a partly written one.
std::atomic<int> g_leftoversSize{0};

void removeLeftovers()
{
    const int size = g_leftoversSize.load();
    for (int at = 0; at < size;) {
        const char type = g_leftovers[at];
        const char *path = g_leftovers + at + 1;
        if (type == 'd')
            ::rmdir(path);
        else
            ::unlink(path);
        // Skips the type byte, the path and its NUL: an 'f' entry for "/tmp/a" takes 1 + 6 + 1 = 8
        // bytes.
        at += 2 + int(std::strlen(path));
    }
}

} // namespace

CliStop::CliStop(std::function<void(int)> onFirstSignal) : m_onFirstSignal(std::move(onFirstSignal))
{
    // Without the handler no notifier is made, and the callback is never called.
    if (!StopSignals::install(&CliStop::onSignal)) {
        qWarning() << "the stop signals could not be handled; they end the program at once";
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(StopSignals::readFd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        // Only the first signal asks for the stop; the handler deals with a second one.
        for (int signalNumber = StopSignals::takeSignal(); signalNumber != 0;
             signalNumber = StopSignals::takeSignal()) {
            // The callback is moved out and cleared before it runs, so it runs at most once; the
            // loop still takes every pending signal number until takeSignal gives 0.
            if (m_onFirstSignal) {
                const auto call = std::move(m_onFirstSignal);
                m_onFirstSignal = nullptr;
                call(signalNumber);
            }
        }
    });
}

CliStop::~CliStop() = default;

int CliStop::signalNumber()
{
    return StopSignals::firstSignal();
}

void CliStop::setPort(const QString &portName)
{
    if (g_portSet.load() || portName.isEmpty())
        return;
    // At most 255 bytes are kept, which leaves room for the terminating NUL.
    const QByteArray name = portName.toLocal8Bit().left(int(sizeof g_port) - 1);
    std::memcpy(g_port, name.constData(), std::size_t(name.size()));
    g_port[name.size()] = '\0';
    g_portSet = true;
}

void CliStop::setLeftovers(const QStringList &paths)
{
    g_leftoversSize = 0;
    int size = 0;
    for (const QString &path : paths) {
        const QByteArray name = QFile::encodeName(path);
        // Returning here skips the store at the end, so the published size stays 0 and none of the
        // paths is listed.
        if (size + name.size() + 2 > int(sizeof g_leftovers))
            return; // too many to list: a second signal leaves them
        // A symbolic link to a folder is listed as 'f', so it is unlinked rather than passed to
        // rmdir.
        g_leftovers[size] = QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? 'd' : 'f';
        std::memcpy(g_leftovers + size + 1, name.constData(), std::size_t(name.size()));
        g_leftovers[size + 1 + name.size()] = '\0';
        size += name.size() + 2;
    }
    g_leftoversSize = size;
}

QStringList CliStop::treeOf(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // What a folder holds has a longer path than the folder.
    std::sort(paths.begin(), paths.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    paths << root;
    return paths;
}

QString CliStop::boardStateText(const QString &portName)
{
    switch (ControllerFirewareUpgrade::boardState()) {
    case ControllerFirewareUpgrade::BoardState::Firmware:
        return QStringLiteral("the board on %1 runs its firmware").arg(portName);
    case ControllerFirewareUpgrade::BoardState::BootloaderWhole:
        return QStringLiteral("the board on %1 is in its bootloader with its flash whole; its link is closed "
                              "(a re-run restarts it)")
            .arg(portName);
    case ControllerFirewareUpgrade::BoardState::BootloaderErasing:
        return QStringLiteral(
                   "the board on %1 is in its bootloader with its flash erased; its link is closed "
                   "(run the upgrade again to write it)")
            .arg(portName);
    case ControllerFirewareUpgrade::BoardState::Rewritten:
        return QStringLiteral("the board on %1 was written whole and restarted into its new firmware")
            .arg(portName);
    }
    return QString();
}

void CliStop::onSignal(int signalNumber, int count)
{
    // The upgrade is asked to stop at its own point, and the program carries on until then.
    if (count == 1) {
        ControllerFirewareUpgrade::raiseStop();
        return;
    }
    // A second signal: no safe point is waited for.
    const char *port = g_portSet.load() ? g_port : "the chassis port";
    StopSignals::writeError("kestrel-cli: ");
    StopSignals::writeError(StopSignals::name(signalNumber));
    StopSignals::writeError(" again: stopped at once");
    switch (ControllerFirewareUpgrade::boardState()) {
    case ControllerFirewareUpgrade::BoardState::BootloaderErasing:
        StopSignals::writeError("; the board on ");
        StopSignals::writeError(port);
        StopSignals::writeError(
            " is in its bootloader with its flash erased (run the upgrade again to write it)");
        break;
    case ControllerFirewareUpgrade::BoardState::BootloaderWhole:
        StopSignals::writeError("; the board on ");
        StopSignals::writeError(port);
        StopSignals::writeError(" is in its bootloader with its flash whole (a re-run restarts it)");
        break;
    default:
        break;
    }
    StopSignals::writeError("\n");
    // The leftovers are removed only after the message has been written.
    removeLeftovers();
    // The process ends without closing its links: the terminals leave exclusive mode here.
    SerialLine::releaseAllExclusive();
    StopSignals::exitNow(signalNumber);
}
