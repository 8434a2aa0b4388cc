#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A serial port that may lead to the chassis.
struct PortCandidate
{
    QString name;        // what a link opens: the device path here, "COMn" on Windows
    QString description; // the system's description; empty for a listed path it does not know
    int number = 0;      // trailing decimal digits of the name, 0 without any
};

// Which serial ports the program tries. A port is a candidate when its description is
// one of the given descriptions (the program configuration's, which InforOfConfig reads;
// defaultDescriptions() when it names none) or when it is listed by path (how a simulator's
// pseudo-terminal or a fixed device is named).
class PortCandidates
{
public:
    // One port as the system enumerates it.
    struct SystemPort
    {
        QString name;     // "ttyUSB0", "COM7"
        QString location; // "/dev/ttyUSB0", "\\.\COM7"
        QString description;
    };

    // "USB Serial Port" and "FT232R USB UART".
    static QStringList defaultDescriptions();

    // The candidates among the given system ports plus the explicit ports, each once,
    // in text order of their names (COM10 before COM3).
    static QList<PortCandidate> select(const QList<SystemPort> &system, const QStringList &descriptions,
                                       const QStringList &explicitPorts);
    // The candidates on this system for the descriptions and explicit ports; explicit ports
    // that do not exist are left out.
    static QList<PortCandidate> list(const QStringList &descriptions, const QStringList &explicitPorts);
    // Only the given ports (paths or names), as far as they exist, whatever their description.
    static QList<PortCandidate> fromPaths(const QStringList &ports);

    // The port's number: its trailing decimal digits (COM7 and ttyUSB7 give 7,
    // /dev/pts/12 gives 12); 0 without digits or when they do not fit an int.
    static int numberOf(const QString &name);
    // Whether the port exists and nobody holds it: opened once and closed, without
    // changing any line setting (a live link of another program is left as it is).
    static bool canOpen(const QString &name);
    // The port exists and can be opened, but another program holds it (a port in a run of
    // one of our programs is not even opened to find that out).
    static bool isBusy(const QString &name);
    // Why the port cannot be taken now ("<path> is a regular file, not a serial port",
    // "<path> does not exist", "port busy: ..."); empty when it can.
    static QString refusal(const QString &name);
    // The first candidate in text order of the names that can be opened; empty when none.
    static QString firstOpenable(const QList<PortCandidate> &candidates);

    static QList<SystemPort> systemPorts();
};
