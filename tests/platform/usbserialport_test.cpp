// Finding the USB adapter behind a serial port in a sysfs tree laid out as the kernel
// lays it out (a fixture folder with the same links and attribute files).
#include "platform/usbserialport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class UsbSerialPortTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    void writeFile(const QString &relative, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A USB serial adapter on bus `bus`, port `usbPort`: its device folder with the
    // attributes, the interface, the tty, and the class entry pointing at the tty's device.
    void addAdapter(const QString &tty, const QString &usbPort, const QByteArray &bus,
                    const QByteArray &address, const QByteArray &serial)
    {
        const QString device =
            QStringLiteral("devices/pci0000:00/0000:00:14.0/usb%1/%2").arg(QString(bus), usbPort);
        writeFile(device + "/busnum", bus + "\n");
        writeFile(device + "/devnum", address + "\n");
        if (!serial.isNull())
            writeFile(device + "/serial", serial + "\n");
        const QString portDevice = device + "/" + usbPort + ":1.0/" + tty;
        QDir().mkpath(path(portDevice + "/tty/" + tty));
        QDir().mkpath(path("class/tty"));
        ASSERT_TRUE(QFile::link(path(portDevice + "/tty/" + tty), path("class/tty/" + tty)));
        ASSERT_TRUE(QFile::link(path(portDevice), path(portDevice + "/tty/" + tty + "/device")));
        // The device node the program opens, and a stable name for it.
        QDir().mkpath(path("dev/serial/by-id"));
        writeFile("dev/" + tty, QByteArray());
    }

    QTemporaryDir m_dir;
};

TEST_F(UsbSerialPortTest, EachPortLeadsToItsOwnAdapter)
{
    addAdapter(QStringLiteral("ttyUSB0"), QStringLiteral("1-2"), "1", "4", "AB0001");
    addAdapter(QStringLiteral("ttyUSB1"), QStringLiteral("3-1"), "3", "12", "AB0002");
    addAdapter(QStringLiteral("ttyUSB2"), QStringLiteral("1-3"), "1", "9", QByteArray());
    ASSERT_TRUE(QFile::link(path("dev/ttyUSB1"), path("dev/serial/by-id/usb-FTDI_AB0002-if00-port0")));

    const struct
    {
        QString port;
        int bus;
        int address;
        QString serial;
    } cases[] = {
        {path("dev/ttyUSB0"), 1, 4, QStringLiteral("AB0001")},
        {path("dev/ttyUSB1"), 3, 12, QStringLiteral("AB0002")},
        {path("dev/serial/by-id/usb-FTDI_AB0002-if00-port0"), 3, 12, QStringLiteral("AB0002")},
        {path("dev/ttyUSB2"), 1, 9, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.port));
        UsbPortLocation location;
        QString error;
        ASSERT_TRUE(UsbSerialPort::locate(c.port, &location, &error, m_dir.path())) << qPrintable(error);
        EXPECT_EQ(location.busNumber, c.bus);
        EXPECT_EQ(location.deviceAddress, c.address);
        EXPECT_EQ(location.serialNumber, c.serial);
    }
}

TEST_F(UsbSerialPortTest, PortsOfNoUsbDeviceAreRefused)
{
    // A pseudo-terminal has no class entry; a platform serial port has no USB parent.
    writeFile("dev/pts/3", QByteArray());
    writeFile("devices/platform/serial8250/tty/ttyS0/dev", "4:64\n");
    QDir().mkpath(path("class/tty"));
    ASSERT_TRUE(QFile::link(path("devices/platform/serial8250/tty/ttyS0"), path("class/tty/ttyS0")));
    ASSERT_TRUE(QFile::link(path("devices/platform/serial8250"),
                            path("devices/platform/serial8250/tty/ttyS0/device")));
    writeFile("dev/ttyS0", QByteArray());

    for (const QString &port : {path("dev/pts/3"), path("dev/ttyS0")}) {
        SCOPED_TRACE(qPrintable(port));
        UsbPortLocation location;
        QString error;
        EXPECT_FALSE(UsbSerialPort::locate(port, &location, &error, m_dir.path()));
        EXPECT_TRUE(error.contains(QStringLiteral("is not the serial port of a USB adapter")))
            << qPrintable(error);
    }
}

} // namespace
