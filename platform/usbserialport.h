#pragma once
// Where the USB adapter behind a serial port sits on the bus, read from sysfs: the tty's
// USB device (the parent of its interface) gives the bus number, the device address and
// the serial number. The FT232R backend opens exactly that adapter by its address.
#include <QString>

struct UsbPortLocation
{
    int busNumber = 0;
    int deviceAddress = 0;
    QString serialNumber; // empty when the device has none
};

class UsbSerialPort
{
public:
    // portPath: the serial port as the program opens it ("/dev/ttyUSB0", or a symlink to
    // it). sysRoot: "/sys"; a test passes a fixture tree of the same layout. False, with
    // the reason in *error, when the port is no tty of a USB device.
    static bool locate(const QString &portPath, UsbPortLocation *location, QString *error,
                       const QString &sysRoot = QStringLiteral("/sys"));
};
