#pragma once
// The adapter backend of the chassis simulator ("Device/adapter" = "sim:<socket path>"):
// instead of driving the CBUS pins of an FT232R it sends each pin pattern to kestrel-sim
// over its adapter control socket (platform/simadapterprotocol.h), which restarts the
// virtual board accordingly. Each request opens its own connection, so a simulator that
// was restarted in between is simply found again.
//
// Threads: as Adapter; queryMode is as blocking as one request (at most the I/O time-out).
#include "platform/adapter.h"
#include "platform/simadapterprotocol.h"

class SimAdapter : public Adapter
{
public:
    static constexpr std::chrono::milliseconds kDefaultIoTimeout{2000};

    // ioTimeout bounds the connect and the wait for each reply line.
    explicit SimAdapter(const QString &socketPath,
                        std::chrono::milliseconds stepWait = AdapterPins::kStepWait,
                        std::chrono::milliseconds ioTimeout = kDefaultIoTimeout);

    AdapterResult switchBootMode(bool enter) override;
    QString describe() const override;

    QString socketPath() const { return m_socketPath; }

    // Asks the simulator which state the board is in now ("MODE?").
    bool queryMode(SimAdapterProtocol::BoardMode *mode, QString *error) const;

protected:
    // Sends "CBUS <pattern>" and checks that the board reached the state the pattern
    // implies: held in reset, or running the bootloader or firmware as BOOT0 says.
    bool applyPattern(quint8 pattern, QString *error) override;

private:
    // One request line out, one reply line back, parsed as a mode reply.
    bool request(const QByteArray &line, SimAdapterProtocol::BoardMode *mode, QString *error) const;
    QString failure(const QString &reason) const;

    QString m_socketPath;
    std::chrono::milliseconds m_ioTimeout;
};
