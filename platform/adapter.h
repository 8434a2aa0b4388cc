#pragma once
// The USB-serial adapter in front of a board whose microcontroller is programmed
// through its serial bootloader: its CBUS pins drive the board's reset and BOOT0 lines.
// The upgrade controller switches the board into and out of the bootloader through this
// interface; the backend is chosen by the "Device/adapter" setting (AdapterFactory).
//
// Threads: an adapter object has no thread of its own; switchBootMode blocks its caller
// (about 1.5 s with the real waits) and must not run on two threads at once for one
// object. describe() may be called from any thread.
#include "platform/adapterpins.h"

#include <QString>

#include <chrono>

struct AdapterResult
{
    // The adapter's EEPROM had to be prepared: the adapter must be replugged and the
    // program restarted before the board can be switched.
    static constexpr int kAdapterPrepared = -2;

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
    explicit Adapter(std::chrono::milliseconds stepWait = AdapterPins::kStepWait);
    virtual ~Adapter();
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;

    // Restarts the board's microcontroller into its bootloader (enter) or into its
    // firmware (!enter). The pins keep the last pattern until the next call.
    virtual AdapterResult switchBootMode(bool enter) = 0;

    // Which adapter this is, for logs and error texts.
    virtual QString describe() const = 0;

protected:
    // Drives one CBUS bit-bang pattern (AdapterPins) onto the pins.
    virtual bool applyPattern(quint8 pattern, QString *error) = 0;

    // The shared pin sequence: first pattern, wait, second pattern, wait, the
    // "In ISP Mode"/"Exit ISP Mode" log line, wait. Backends call it once their device
    // is ready; it stops at the first pattern that cannot be applied.
    AdapterResult runPinSequence(bool enter);

private:
    std::chrono::milliseconds m_stepWait;
};
