#pragma once
// The USB-serial adapter in front of a board whose microcontroller is programmed
// through its serial bootloader: its CBUS pins drive the board's reset and BOOT0 lines.
// The upgrade controller switches the board into and out of the bootloader through this
// interface; the backend is chosen by the "Device/adapter" setting (AdapterFactory).
//
// An adapter object serves one serial port: the backend finds the adapter behind that port
// and drives only that one, never another adapter that happens to look alike.
// switchBootMode never writes the adapter's EEPROM; an unprepared adapter is reported
// (kAdapterNotPrepared) and only prepare(), an explicit operator request, programs it.
//
// Threads: an adapter object has no thread of its own; switchBootMode and prepare block
// their caller (about 1.5 s with the real waits) and must not run on two threads at once
// for one object. describe() and portName() may be called from any thread.
#include "platform/adapterpins.h"
#include "platform/porthold.h"

#include <QString>

#include <chrono>

struct AdapterResult
{
    // The adapter's EEPROM had to be prepared: the adapter must be replugged and the
    // program restarted before the board can be switched.
    static constexpr int kAdapterPrepared = -2;
    // The adapter's EEPROM is not prepared for CBUS bit-bang; nothing was written. The
    // operator must ask for the preparation (prepare()).
    static constexpr int kAdapterNotPrepared = -3;

    bool ok = false;
    int errorCode = 0;
    QString message; // empty on success

    static AdapterResult success() { return {true, 0, QString()}; }
    static AdapterResult failure(const QString &message, int errorCode = 0)
    {
        return {false, errorCode, message};
    }
};

class Adapter
{
public:
    // portName: the serial port whose adapter this is (a device path); empty only where a
    // backend is driven directly (tests of a single simulator socket).
    explicit Adapter(const QString &portName, std::chrono::milliseconds stepWait = AdapterPins::kStepWait);
    virtual ~Adapter();
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;

    // Restarts the board's microcontroller into its bootloader (enter) or into its
    // firmware (!enter). The pins keep the last pattern until the next call. An adapter
    // that is not prepared fails with kAdapterNotPrepared and is left as it is.
    virtual AdapterResult switchBootMode(bool enter) = 0;

    // Programs the adapter's EEPROM with the prepared record (CBUS0..CBUS3 as I/O pins).
    // Only on the operator's explicit request. Ends with kAdapterPrepared when the EEPROM
    // was written (the adapter must be replugged), success when it already was prepared.
    virtual AdapterResult prepare() = 0;

    // Which adapter this is, for logs and error texts.
    virtual QString describe() const = 0;

    QString portName() const { return m_portName; }

    // Keeps the port's hold (PortHold) for as long as this adapter object lives, so that no
    // other program of ours touches the port or this adapter meanwhile (AdapterFactory).
    void keepHold(const PortHold &hold) { m_hold = hold; }
    bool holdsPort() const { return m_hold.isHeld(); }

protected:
    // Drives one CBUS bit-bang pattern (AdapterPins) onto the pins.
    virtual bool applyPattern(quint8 pattern, QString *error) = 0;

    // The shared pin sequence: first pattern, wait, second pattern, wait, the
    // "In ISP Mode"/"Exit ISP Mode" log line, wait. Backends call it once their device
    // is ready; it stops at the first pattern that cannot be applied.
    AdapterResult runPinSequence(bool enter);

private:
    QString m_portName;
    std::chrono::milliseconds m_stepWait;
    PortHold m_hold;
};
