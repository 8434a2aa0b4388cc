#pragma once
// The adapter backend of the chassis simulator ("Device/adapter" = "sim:<socket path>"):
// instead of driving the CBUS pins of an FT232R it sends each pin pattern to kestrel-sim
// over its adapter control socket (platform/simadapterprotocol.h), which restarts the
// virtual board accordingly. Each request opens its own connection, so a simulator that
// was restarted in between is simply found again.
//
// The simulated FT232R may start unprepared (its CBUS pins not yet I/O pins): then
// switchBootMode prepares it with the preparation marker, as the real backend programs
// the EEPROM, and fails with AdapterResult::kAdapterPrepared without touching the pins.
//
// Threads: as Adapter; queryMode and queryPrepared are as blocking as one request (at
// most the I/O time-out).
#include "platform/adapter.h"
#include "platform/simadapterprotocol.h"

class SimAdapter : public Adapter
{
public:
    static constexpr std::chrono::milliseconds kDefaultIoTimeout{2000};
    static constexpr char kDefaultMarker[] = "KSTR";

    // ioTimeout bounds the connect and the wait for each reply line. marker: four
    // printable ASCII characters.
    explicit SimAdapter(const QString &socketPath,
                        std::chrono::milliseconds stepWait = AdapterPins::kStepWait,
                        std::chrono::milliseconds ioTimeout = kDefaultIoTimeout,
                        const QByteArray &marker = kDefaultMarker);

    AdapterResult switchBootMode(bool enter) override;
    QString describe() const override;

    QString socketPath() const { return m_socketPath; }
    QByteArray marker() const { return m_marker; }

    // Asks the simulator which state the board is in now ("MODE?").
    bool queryMode(SimAdapterProtocol::BoardMode *mode, QString *error) const;
    // Asks whether the adapter is prepared ("PREPARED?").
    bool queryPrepared(bool *prepared, QString *error) const;

protected:
    // Sends "CBUS <pattern>" and checks that the board reached the state the pattern
    // implies: held in reset, or running the bootloader or firmware as BOOT0 says.
    bool applyPattern(quint8 pattern, QString *error) override;

private:
    // One request line out, one reply line back.
    bool exchange(const QByteArray &line, QByteArray *reply, QString *error) const;
    // As exchange, the reply parsed as a mode reply.
    bool request(const QByteArray &line, SimAdapterProtocol::BoardMode *mode, QString *error) const;
    // As exchange, the reply parsed as the answer to PREPARED? or PREPARE.
    bool preparedRequest(const QByteArray &line, bool *prepared, QString *error) const;
    QString failure(const QString &reason) const;
    QString refusal(const QByteArray &line, const QByteArray &reason) const;

    QString m_socketPath;
    std::chrono::milliseconds m_ioTimeout;
    QByteArray m_marker;
};
