#pragma once
// The FT232R on the USB bus, driven through libftdi1 ("Device/adapter" = "ftdi").
// switchBootMode lists the FTDI devices, opens the adapter by its description and reads its
// EEPROM. A prepared adapter (its serial number is the preparation marker, FtdiEeprom) gets
// the CBUS pin sequence; an unprepared one gets the EEPROM record that makes CBUS0..CBUS3
// I/O pins, and the call ends with AdapterResult::kAdapterPrepared: the new EEPROM takes
// effect only after the adapter is replugged.
//
// Threads: as Adapter. Each switchBootMode makes its own libftdi context and frees it before
// it returns; the device is closed on every path, so nothing USB-related outlives a call.
#include "platform/adapter.h"

#include <QByteArray>

struct ftdi_context;

class FtdiAdapter : public Adapter
{
public:
    static constexpr int kVendorId = 0x0403;
    static constexpr int kProductId = 0x6001;
    // bcdDevice of an FT232R; the product id alone does not tell it from the older FT232BM.
    static constexpr int kFt232rRelease = 0x0600;
    // The device type code of an FT232R in the device list of the log.
    static constexpr unsigned kFt232rTypeCode = 5;

    // The adapter is opened by its description: first the one of the board's adapters,
    // then the FT232R's factory description (which the prepared record also writes).
    static constexpr char kBoardDescription[] = "USB <-> Serial Converter";
    static constexpr char kFactoryDescription[] = "FT232R USB UART";

    // The prepared record; the serial number is the marker.
    static constexpr char kManufacturer[] = "FTDI";
    static constexpr int kMaxPowerMilliamps = 90;
    static constexpr int kCbusIoMode = 0x0A;    // CBUS0..CBUS3
    static constexpr int kCbus4Function = 0x05; // CBUS4: SLEEP#

    // Wait after opening, and around closing the adapter after its EEPROM was written.
    static constexpr std::chrono::milliseconds kSettleWait{1000};

    // marker: four printable ASCII characters (FtdiEeprom::markerFromSetting).
    explicit FtdiAdapter(const QByteArray &marker,
                         std::chrono::milliseconds stepWait = AdapterPins::kStepWait);
    ~FtdiAdapter() override;

    AdapterResult switchBootMode(bool enter) override;
    QString describe() const override;

    QByteArray marker() const { return m_marker; }

    // Fills the EEPROM image of context with the prepared record and builds it. context is an
    // opened FT232R, or one whose chip type is set to the FT232R's. Returns libftdi's status:
    // the number of bytes used (>= 0) or a negative error.
    static int buildPreparedRecord(ftdi_context *context, const QByteArray &marker);

protected:
    bool applyPattern(quint8 pattern, QString *error) override;

private:
    class Session;

    // Step 4 for one listed FT232R: open, read the EEPROM, then prepare it or switch the pins.
    AdapterResult switchListedAdapter(Session &session, bool enter);
    AdapterResult prepare(Session &session);

    QByteArray m_marker;
    ftdi_context *m_openContext = nullptr; // the opened adapter, only while the pins are driven
};
