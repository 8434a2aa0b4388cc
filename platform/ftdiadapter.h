#pragma once
// The FT232R behind the chosen serial port, driven through libftdi1 ("Device/adapter" =
// "ftdi"). switchBootMode lists the FTDI devices (for the log), finds the adapter of the
// port through sysfs (bus number, device address, serial number), opens exactly that one
// by its address and reads its EEPROM. A prepared adapter (its serial number is the
// preparation marker, FtdiEeprom) gets the CBUS pin sequence, once; an unprepared one is
// reported and left alone. prepare(), on the operator's request, writes the EEPROM record
// that makes CBUS0..CBUS3 I/O pins and ends with AdapterResult::kAdapterPrepared: the new
// EEPROM takes effect only after the adapter is replugged.
//
// Threads: as Adapter. Each switchBootMode makes its own libftdi context and frees it before
// it returns; the device is closed on every path, so nothing USB-related outlives a call.
#include "platform/adapter.h"
#include "platform/usbserialport.h"

#include <QByteArray>
#include <QVector>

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

    // The FT232R's factory description, which the prepared record also writes.
    static constexpr char kFactoryDescription[] = "FT232R USB UART";

    // The prepared record; the serial number is the marker.
    static constexpr char kManufacturer[] = "FTDI";
    static constexpr int kMaxPowerMilliamps = 90;
    static constexpr int kCbusIoMode = 0x0A;    // CBUS0..CBUS3
    static constexpr int kCbus4Function = 0x05; // CBUS4: SLEEP#

    // Wait after opening, and around closing the adapter after its EEPROM was written.
    static constexpr std::chrono::milliseconds kSettleWait{1000};

    // One FTDI device of the bus, as listed (and logged) before anything is opened.
    struct ListedDevice
    {
        unsigned flags = 0;
        unsigned type = 0;  // device type code; kFt232rTypeCode for an FT232R
        unsigned id = 0;    // vendor id above product id
        unsigned locId = 0; // bus number above device address
        int busNumber = 0;
        int deviceAddress = 0;
        QByteArray serialNumber;
        QByteArray description;
    };

    // portName: the serial port whose adapter this is. marker: four printable ASCII
    // characters (FtdiEeprom::markerFromSetting).
    FtdiAdapter(const QString &portName, const QByteArray &marker,
                std::chrono::milliseconds stepWait = AdapterPins::kStepWait);
    ~FtdiAdapter() override;

    AdapterResult switchBootMode(bool enter) override;
    AdapterResult prepare() override;
    QString describe() const override;

    // The index in devices of the adapter at location: the device at that bus number and
    // address, which must be an FT232R and carry the serial number sysfs gave (when it
    // gave one). -1 with the reason otherwise; nothing else is ever chosen instead.
    static int pickAdapter(const QVector<ListedDevice> &devices, const UsbPortLocation &location,
                           QString *reason);

    QByteArray marker() const { return m_marker; }

    // Fills the EEPROM image of context with the prepared record and builds it. context is an
    // opened FT232R, or one whose chip type is set to the FT232R's. Returns libftdi's status:
    // the number of bytes used (>= 0) or a negative error.
    static int buildPreparedRecord(ftdi_context *context, const QByteArray &marker);

protected:
    bool applyPattern(quint8 pattern, QString *error) override;

private:
    class Session;

    // Lists the devices, finds the port's adapter, opens it by its address, checks it
    // answers and reads its EEPROM words.
    AdapterResult openPortAdapter(Session &session, QVector<quint16> *words);
    AdapterResult writePreparedRecord(Session &session);

    QByteArray m_marker;
    ftdi_context *m_openContext = nullptr; // the opened adapter, only while the pins are driven
};
