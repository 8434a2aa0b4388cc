/*
 * Drives an FT232R through libftdi and libusb for the serial port the adapter serves. Each switch
 * or preparation makes a Session, and openPortAdapter lists and logs the FTDI devices, locates the
 * port's USB location, picks the listed device there, opens it by bus and address, checks its chip
 * type and that it answers, and reads the whole EEPROM. switchBootMode then drives the CBUS
 * patterns, with applyPattern working only while m_openContext points at the session; prepare
 * builds and writes the prepared record. The Session destructor closes and frees everything on
 * every return.
 */
#include "platform/ftdiadapter.h"

#include "platform/ftdieeprom.h"

#include <QDebug>
#include <QThread>
#include <QVector>

#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>

#include <memory>

// The shared pin and EEPROM constants are declared without libftdi; these checks keep them equal
// to libftdi's own values.
static_assert(AdapterPins::kCbusBitBangMode == BITMODE_CBUS, "CBUS bit-bang mode value");
static_assert(FtdiAdapter::kCbusIoMode == CBUS_IOMODE, "CBUS I/O mode value");
static_assert(FtdiAdapter::kCbus4Function == CBUS_SLEEP, "CBUS4 function value");

namespace {

// Flags of the device list: bit 0 the device could not be opened to read its strings (in use
// or not permitted), bit 1 a high-speed device.
constexpr unsigned kFlagNotOpenable = 0x1;
constexpr unsigned kFlagHighSpeed = 0x2;

// Status when libusb cannot even be started, so no device list exists.
constexpr int kNoUsbStatus = -1;

using DeviceInfo = FtdiAdapter::ListedDevice;

// The device type code from the chip release number (bcdDevice), which is also how libftdi
// tells the chips apart: the list is logged before any device is opened.
unsigned typeCode(quint16 release)
{
    // Looks up the release number; a release not in the table logs as type 3, which pickAdapter
    // never accepts as an FT232R.
    static const struct
    {
        quint16 release;
        unsigned code;
    } kTypes[] = {
        {0x0400, 0}, // FT232BM
        {0x0200, 1}, // FT232AM
        {0x0500, 4}, // FT2232C
        {FtdiAdapter::kFt232rRelease, FtdiAdapter::kFt232rTypeCode},
        {0x0700, 6}, // FT2232H
        {0x0800, 7}, // FT4232H
        {0x0900, 8}, // FT232H
        {0x1000, 9}, // FT-X series
    };
    for (const auto &type : kTypes) {
        if (type.release == release) {
            return type.code;
        }
    }
    return 3; // unknown
}

struct DeviceListRelease
{
    // The 1 also drops the list's reference on each device, so no device is kept once the list is
    // freed.
    void operator()(libusb_device **list) const { libusb_free_device_list(list, 1); }
};

// Every device of FTDI's vendor id on the bus, in bus order. Returns 0 or the libusb error.
int listDevices(ftdi_context *context, QVector<DeviceInfo> *devices)
{
    libusb_device **list = nullptr;
    // The device count, or a negative libusb error that is returned as it is.
    const ssize_t count = libusb_get_device_list(context->usb_ctx, &list);
    if (count < 0) {
        return int(count);
    }
    // Owning the list makes every return below free it.
    const std::unique_ptr<libusb_device *, DeviceListRelease> owner(list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device *device = list[i];
        libusb_device_descriptor descriptor = {};
        if (libusb_get_device_descriptor(device, &descriptor) != 0 ||
            descriptor.idVendor != FtdiAdapter::kVendorId) {
            continue;
        }
        DeviceInfo info;
        info.type = typeCode(descriptor.bcdDevice);
        // For example, vendor 0x0403 and product 0x6001 give 0x04036001.
        info.id = unsigned(descriptor.idVendor) << 16 | descriptor.idProduct;
        info.busNumber = libusb_get_bus_number(device);
        info.deviceAddress = libusb_get_device_address(device);
        // Bus 1 address 5 gives 0x105; libusb gives the address as one byte, so it stays in the
        // low byte.
        info.locId = unsigned(info.busNumber) << 8 | unsigned(info.deviceAddress);
        if (libusb_get_device_speed(device) >= LIBUSB_SPEED_HIGH) {
            info.flags |= kFlagHighSpeed;
        }
        char description[128] = {};
        char serial[128] = {};
        // Reading the strings needs the device opened; when that fails the device is still listed,
        // flagged, with empty strings, so a serial number from sysfs will not match it in
        // pickAdapter.
        if (ftdi_usb_get_strings(context, device, nullptr, 0, description, int(sizeof description), serial,
                                 int(sizeof serial)) == 0) {
            info.description = description;
            info.serialNumber = serial;
        } else {
            info.flags |= kFlagNotOpenable;
        }
        devices->append(info);
    }
    return 0;
}

// Each block is headed by the list index, the same index pickAdapter returns.
void logDevices(const QVector<DeviceInfo> &devices)
{
    for (int i = 0; i < devices.size(); ++i) {
        const DeviceInfo &device = devices.at(i);
        qDebug("Dev %d:\n", i);
        qDebug("Flags=0x%x\n", device.flags);
        qDebug("Type=0x%x\n", device.type);
        qDebug("ID=0x%x\n", device.id);
        qDebug("LocId=0x%x\n", device.locId);
        qDebug("SerialNumber=%s\n", device.serialNumber.constData());
        qDebug("Description=%s\n", device.description.constData());
        qDebug("\n");
    }
}

void settle()
{
    // Blocks the calling thread for kSettleWait.
    QThread::msleep(quint64(FtdiAdapter::kSettleWait.count()));
}

QString failureText(const QString &reason)
{
    return QStringLiteral("FT232R adapter: %1").arg(reason);
}

} // namespace

// One libftdi context and the adapter opened through it. The destructor closes the device
// and frees the context, whichever way a switch ends.
class FtdiAdapter::Session
{
public:
    // ftdi_new may fail; context() is then null, which openPortAdapter reports as kNoUsbStatus
    // before anything else uses it.
    Session() : m_context(ftdi_new())
    {
        // The adapter is also the board's serial port: the kernel's serial driver gets the
        // device back when it is closed, so the port can be reopened right after the switch.
        if (m_context) {
            m_context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        }
    }
    ~Session()
    {
        close();
        if (m_context) {
            ftdi_free(m_context);
        }
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    ftdi_context *context() const { return m_context; }

    // Opens the device at this bus number and address; 0 or libftdi's status.
    int open(int busNumber, int deviceAddress)
    {
        // Opening again first closes the earlier device, so one session never holds two.
        close();
        const int status = ftdi_usb_open_bus_addr(m_context, uint8_t(busNumber), uint8_t(deviceAddress));
        // Tracking the open state lets close and the destructor close the device at most once.
        m_open = status == 0;
        return status;
    }

    void close()
    {
        if (m_open) {
            ftdi_usb_close(m_context);
            m_open = false;
        }
    }

    QString error() const { return QString::fromLocal8Bit(ftdi_get_error_string(m_context)); }

private:
    ftdi_context *m_context;
    bool m_open = false;
};

FtdiAdapter::FtdiAdapter(const QString &portName, const QByteArray &marker,
                         std::chrono::milliseconds stepWait)
    : Adapter(portName, stepWait), m_marker(marker)
{
}

FtdiAdapter::~FtdiAdapter() = default;

// Example: a location of bus 1, address 5, serial "kstr" accepts the listed device at bus 1
// address 5 only if it is type 5 and listed with serial "kstr"; an empty sysfs serial skips the
// serial check.
int FtdiAdapter::pickAdapter(const QVector<ListedDevice> &devices, const UsbPortLocation &location,
                             QString *reason)
{
    const QString where =
        QStringLiteral("bus %1 address %2").arg(location.busNumber).arg(location.deviceAddress);
    // The first device at the location decides; a mismatch there returns -1 without looking
    // further.
    for (int i = 0; i < devices.size(); ++i) {
        const ListedDevice &device = devices.at(i);
        if (device.busNumber != location.busNumber || device.deviceAddress != location.deviceAddress)
            continue;
        if (device.type != kFt232rTypeCode) {
            *reason = QStringLiteral("the adapter at %1 is no FT232R (type %2); it is left alone")
                          .arg(where)
                          .arg(device.type);
            return -1;
        }
        // The address may have been given to another device after a replug; the serial
        // number tells.
        if (!location.serialNumber.isEmpty() &&
            QString::fromLatin1(device.serialNumber) != location.serialNumber) {
            *reason = QStringLiteral("the device at %1 has serial number \"%2\", the port's adapter \"%3\"; "
                                     "it is left alone")
                          .arg(where, QString::fromLatin1(device.serialNumber), location.serialNumber);
            return -1;
        }
        return i;
    }
    *reason = QStringLiteral("no FTDI device at %1").arg(where);
    return -1;
}

AdapterResult FtdiAdapter::openPortAdapter(Session &session, QVector<quint16> *words)
{
    QVector<DeviceInfo> devices;
    // Without a context no list exists, so status is kNoUsbStatus and libusb_error_name is not
    // asked for it.
    int status = session.context() ? listDevices(session.context(), &devices) : kNoUsbStatus;
    if (status != 0) {
        qDebug("FT_CreateDeviceInfoList status not ok %d\n", status);
        const QString reason = session.context() ? QString::fromLatin1(libusb_error_name(status))
                                                 : QStringLiteral("libusb cannot be started");
        return AdapterResult::failure(failureText(
            QStringLiteral("cannot list the USB devices (status %1: %2)").arg(status).arg(reason)));
    }
    qDebug("Number of devices is %d\n", devices.size());
    logDevices(devices);

    UsbPortLocation location;
    QString reason;
    // The port's bus number, address and serial come from sysfs; a failure here stops before any
    // device is opened.
    if (!UsbSerialPort::locate(portName(), &location, &reason))
        return AdapterResult::failure(failureText(reason));
    const int index = pickAdapter(devices, location, &reason);
    if (index < 0)
        return AdapterResult::failure(failureText(QStringLiteral("%1: %2").arg(portName(), reason)));

    // The device is opened afresh by the bus and address that pickAdapter just matched, not
    // through the listed entry.
    status = session.open(location.busNumber, location.deviceAddress);
    if (status != 0) {
        qDebug("Open status not ok %d\n", status);
        return AdapterResult::failure(failureText(QStringLiteral("cannot open the adapter of %1 at bus %2 "
                                                                 "address %3 (status %4: %5)")
                                                      .arg(portName())
                                                      .arg(location.busNumber)
                                                      .arg(location.deviceAddress)
                                                      .arg(status)
                                                      .arg(session.error())));
    }
    qDebug("Open status OK %d\n", 0);
    qDebug("\n");
    // The opened device gets kSettleWait before it is queried.
    settle();

    // The device query: the chip type libftdi found when opening, and one request that the
    // chip must answer. The EEPROM record and the CBUS patterns only fit an FT232R.
    ftdi_context *context = session.context();
    // Checked again from libftdi's own detection when opening, since the listed type came only
    // from the release number.
    if (context->type != TYPE_R) {
        return AdapterResult::failure(failureText(
            QStringLiteral("the device opened is not an FT232R (libftdi chip type %1); it is left alone")
                .arg(int(context->type))));
    }
    unsigned chipId = 0;
    // The chip id value is not used; only the status tells whether the adapter answers.
    status = ftdi_read_chipid(context, &chipId);
    if (status != 0) {
        return AdapterResult::failure(failureText(
            QStringLiteral("the adapter does not answer (status %1: %2)").arg(status).arg(session.error())));
    }
    qDebug("OK data\n");

    // Every word up to FtdiEeprom::kWordCount must read, or the call fails naming that word, so
    // isPrepared always sees a complete image.
    words->resize(FtdiEeprom::kWordCount);
    for (int i = 0; i < words->size(); ++i) {
        unsigned short value = 0;
        status = ftdi_read_eeprom_location(context, i, &value);
        if (status != 0) {
            // Never decide on a partly read EEPROM.
            qDebug("Read the EEPROM status not ok %d\n", status);
            return AdapterResult::failure(
                failureText(QStringLiteral("cannot read EEPROM word %1 (status %2: %3)")
                                .arg(i)
                                .arg(status)
                                .arg(session.error())));
        }
        (*words)[i] = value;
    }
    // The rows are only logged.
    for (const QString &row : FtdiEeprom::rowTexts(*words)) {
        qDebug("%s\n", qPrintable(row));
    }
    return AdapterResult::success();
}

AdapterResult FtdiAdapter::switchBootMode(bool enter)
{
    qDebug("FT232R SetBitMode\n");
    Session session;
    QVector<quint16> words;
    const AdapterResult opened = openPortAdapter(session, &words);
    if (!opened.ok)
        return opened;
    // The marker test runs on the words just read; an unprepared adapter gets kAdapterNotPrepared
    // and no pin is touched.
    if (!FtdiEeprom::isPrepared(words, m_marker)) {
        // Programming the EEPROM is the operator's decision (prepare()), never a side effect.
        return AdapterResult::failure(
            failureText(QStringLiteral("the adapter of %1 is not prepared (its EEPROM does not carry the "
                                       "marker \"%2\"); nothing was written")
                            .arg(portName(), QString::fromLatin1(m_marker))),
            AdapterResult::kAdapterNotPrepared);
    }
    // applyPattern uses m_openContext, so pins can be driven only during runPinSequence; it is
    // cleared before the session closes the device.
    m_openContext = session.context();
    const AdapterResult result = runPinSequence(enter);
    m_openContext = nullptr;
    // Closing before returning hands the device back to the serial driver at once; the destructor
    // then finds it closed.
    session.close();
    return result;
}

AdapterResult FtdiAdapter::prepare()
{
    qDebug("FT232R prepare\n");
    Session session;
    QVector<quint16> words;
    const AdapterResult opened = openPortAdapter(session, &words);
    if (!opened.ok)
        return opened;
    // Already prepared: nothing is written and success is returned.
    if (FtdiEeprom::isPrepared(words, m_marker)) {
        qDebug("The adapter is prepared already\n");
        return AdapterResult::success();
    }
    return writePreparedRecord(session);
}

QString FtdiAdapter::describe() const
{
    return QStringLiteral("FT232R adapter of %1 through libftdi (marker \"%2\")")
        .arg(portName(), QString::fromLatin1(m_marker));
}

AdapterResult FtdiAdapter::writePreparedRecord(Session &session)
{
    qDebug("Continue to Set CUBS0-3 Mode \n");
    // buildPreparedRecord returns a byte count on success, so only a negative status skips the
    // write; ftdi_write_eeprom then returns 0 on success, which the check below expects.
    int status = buildPreparedRecord(session.context(), m_marker);
    if (status >= 0) {
        status = ftdi_write_eeprom(session.context());
    }
    if (status != 0) {
        qDebug("Write the EEPROM status not ok %d\n", status);
        return AdapterResult::failure(failureText(
            QStringLiteral("cannot write the EEPROM (status %1: %2)").arg(status).arg(session.error())));
    }
    qDebug("Write the EEPROM status ok %d\n", status);
    // Waits, closes and waits again, so the written EEPROM has settled before the operator is
    // asked to replug.
    settle();
    session.close();
    qDebug("Port closed\n");
    settle();
    qDebug("Please Replug Device,then Reopen this exe\n");
    // Even a successful write is returned as a failure with kAdapterPrepared, because the new CBUS
    // functions take effect only after a replug.
    return AdapterResult::failure(failureText(QStringLiteral("the EEPROM of the adapter of %1 was written; "
                                                             "unplug the adapter and plug it in again")
                                                  .arg(portName())),
                                  AdapterResult::kAdapterPrepared);
}

int FtdiAdapter::buildPreparedRecord(ftdi_context *context, const QByteArray &marker)
{
    // The copies give ftdi_eeprom_initdefaults the writable buffers it takes.
    QByteArray manufacturer(kManufacturer);
    QByteArray description(kFactoryDescription);
    QByteArray serial(marker);
    int status = ftdi_eeprom_initdefaults(context, manufacturer.data(), description.data(), serial.data());
    if (status != 0) {
        return status;
    }
    // Plug-and-play stays on (IS_NOT_PNP 0). The manufacturer id of FTDI's own record only
    // seeds serial numbers that FTDI's tools generate; the chip's EEPROM has no such field.
    const struct
    {
        ftdi_eeprom_value name;
        int value;
    } values[] = {
        {VENDOR_ID, kVendorId},
        {PRODUCT_ID, kProductId},
        {MAX_POWER, kMaxPowerMilliamps},
        {IS_NOT_PNP, 0},
        {USE_SERIAL, 1},
        {CBUS_FUNCTION_0, kCbusIoMode},
        {CBUS_FUNCTION_1, kCbusIoMode},
        {CBUS_FUNCTION_2, kCbusIoMode},
        {CBUS_FUNCTION_3, kCbusIoMode},
        {CBUS_FUNCTION_4, kCbus4Function},
    };
    // The first value libftdi refuses ends the build with its status, and later values are not
    // set.
    for (const auto &value : values) {
        status = ftdi_set_eeprom_value(context, value.name, value.value);
        if (status != 0) {
            return status;
        }
    }
    // Builds the image from the values set above; writing it is left to writePreparedRecord.
    return ftdi_eeprom_build(context);
}

bool FtdiAdapter::applyPattern(quint8 pattern, QString *error)
{
    if (!m_openContext) {
        *error = failureText(QStringLiteral("no adapter is open"));
        return false;
    }
    // In kCbusBitBangMode the byte is a CBUS pattern: 0xF4 makes CBUS0..CBUS3 outputs with CBUS2
    // (BOOT0) high and CBUS3 (reset) low, and 0xFC then raises CBUS3 as well, releasing reset.
    const int status = ftdi_set_bitmode(m_openContext, pattern, AdapterPins::kCbusBitBangMode);
    // A failure reports the pattern as two lowercase hex digits (0xF4 shows as 0xf4) along with
    // libftdi's error text.
    if (status != 0) {
        *error = failureText(QStringLiteral("cannot set CBUS pattern 0x%1 (status %2: %3)")
                                 .arg(pattern, 2, 16, QLatin1Char('0'))
                                 .arg(status)
                                 .arg(QString::fromLocal8Bit(ftdi_get_error_string(m_openContext))));
        return false;
    }
    return true;
}
