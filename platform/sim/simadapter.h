#pragma once
// The adapter backend of the chassis simulator ("Device/adapter" = "sim:<socket path>", or
// several socket paths separated by commas, one per simulated chassis): instead of driving
// the CBUS pins of an FT232R it sends each pin pattern to kestrel-sim over its adapter
// control socket (platform/sim/simadapterprotocol.h), which restarts the virtual board
// accordingly. As the FT232R backend finds the adapter behind the chosen port, this one
// asks each socket which port it serves ("PORT?") and talks only to the one that serves
// the adapter's port. Each request opens its own connection, so a simulator that was
// restarted in between is simply found again.
//
// The simulated FT232R may be unprepared (its EEPROM holds no marker, or another one):
// switchBootMode then fails with AdapterResult::kAdapterNotPrepared and touches nothing;
// prepare() writes the marker, after which the adapter needs a replug, as the real one.
//
// Threads: as Adapter; queryMode and queryPrepared are as blocking as one request (at
// most the I/O time-out).
#include "platform/adapter.h"
#include "platform/adaptermarker.h"
#include "platform/sim/simadapterprotocol.h"

#include <QStringList>

class SimAdapter : public Adapter
{
public:
    static constexpr std::chrono::milliseconds kDefaultIoTimeout{2000};
    // The marker every adapter backend shares; tested as the FT232R's (platform/adaptermarker.h).
    static constexpr const char *kDefaultMarker = AdapterMarker::kDefault;

    // The adapter behind portName among the simulators listening on socketPaths.
    // ioTimeout bounds the connect and the wait for each reply line. marker: four
    // printable ASCII characters.
    SimAdapter(const QStringList &socketPaths, const QString &portName,
               std::chrono::milliseconds stepWait = AdapterPins::kStepWait,
               std::chrono::milliseconds ioTimeout = kDefaultIoTimeout,
               const QByteArray &marker = kDefaultMarker);
    // One socket, used without asking which port it serves.
    explicit SimAdapter(const QString &socketPath,
                        std::chrono::milliseconds stepWait = AdapterPins::kStepWait,
                        std::chrono::milliseconds ioTimeout = kDefaultIoTimeout,
                        const QByteArray &marker = kDefaultMarker);

    AdapterResult switchBootMode(bool enter) override;
    AdapterResult prepare() override;
    QString describe() const override;

    // The socket talked to: the only one given, or the one found serving the port (empty
    // before a request found it).
    QString socketPath() const { return m_socketPath; }
    QStringList socketPaths() const { return m_socketPaths; }
    QByteArray marker() const { return m_marker; }

    // Asks the simulator which state the board is in now ("MODE?").
    bool queryMode(SimAdapterProtocol::BoardMode *mode, QString *error) const;
    // Asks whether the adapter is prepared with this adapter's marker ("PREPARED?").
    bool queryPrepared(bool *prepared, QString *error) const;

protected:
    // Sends "CBUS <pattern>" and checks that the board reached the state the pattern
    // implies: held in reset, or running the bootloader or firmware as BOOT0 says.
    bool applyPattern(quint8 pattern, QString *error) override;

private:
    // Finds the socket whose simulator serves the port; false with the reason.
    bool resolveSocket(QString *error);
    // The marker stored in the adapter's EEPROM (empty: unprepared).
    bool storedMarker(QByteArray *marker, QString *error) const;
    // One request line out, one reply line back, on the resolved socket (or socketPath).
    bool exchange(const QByteArray &line, QByteArray *reply, QString *error) const;
    bool exchangeOn(const QString &socketPath, const QByteArray &line, QByteArray *reply,
                    QString *error) const;
    // As exchange, the reply parsed as a mode reply.
    bool request(const QByteArray &line, SimAdapterProtocol::BoardMode *mode, QString *error) const;
    QString failure(const QString &reason) const;
    QString refusal(const QByteArray &line, const QByteArray &reason) const;

    QStringList m_socketPaths;
    QString m_socketPath;
    std::chrono::milliseconds m_ioTimeout;
    QByteArray m_marker;
};
