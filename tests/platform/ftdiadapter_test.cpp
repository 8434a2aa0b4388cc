// The FT232R backend without an adapter plugged in: the EEPROM record it writes, built by
// libftdi itself, is one that its own preparedness test recognises (so an adapter is not
// reprogrammed on every run), and a switch with no adapter on the bus fails cleanly.
#include "platform/ftdiadapter.h"
#include "platform/ftdieeprom.h"
#include "support/messagecapture.h"

#include <gtest/gtest.h>
#include <libftdi1/ftdi.h>

namespace {

using namespace std::chrono_literals;

// An ftdi context standing for an FT232R that is not there. libftdi 1.5 refuses to fill in
// the defaults and strings of the EEPROM image without a device handle, although it needs
// none to build the image; a zero-filled placeholder stands in for the handle and is taken
// out again before the context is freed (freeing would close it).
class Ft232rImage
{
public:
    Ft232rImage() : m_context(ftdi_new())
    {
        if (m_context) {
            m_context->type = TYPE_R;
            m_context->usb_dev = reinterpret_cast<libusb_device_handle *>(m_placeholder);
        }
    }
    ~Ft232rImage()
    {
        if (m_context) {
            m_context->usb_dev = nullptr;
            ftdi_free(m_context);
        }
    }
    Ft232rImage(const Ft232rImage &) = delete;
    Ft232rImage &operator=(const Ft232rImage &) = delete;

    ftdi_context *context() const { return m_context; }

    // The built image as the chip holds it: little-endian words.
    QVector<quint16> words() const
    {
        unsigned char bytes[2 * FtdiEeprom::kWordCount] = {};
        EXPECT_EQ(ftdi_get_eeprom_buf(m_context, bytes, int(sizeof bytes)), 0);
        QVector<quint16> words(FtdiEeprom::kWordCount);
        for (int i = 0; i < words.size(); ++i) {
            words[i] = quint16(bytes[2 * i] | bytes[2 * i + 1] << 8);
        }
        return words;
    }

private:
    ftdi_context *m_context;
    alignas(16) unsigned char m_placeholder[4096] = {};
};

TEST(FtdiAdapterTest, WrittenRecordTestsAsPrepared)
{
    for (const char *marker : {FtdiEeprom::kDefaultMarker, "KS1~", "a b!", "0000"}) {
        SCOPED_TRACE(marker);
        Ft232rImage image;
        ASSERT_NE(image.context(), nullptr);
        ASSERT_GE(FtdiAdapter::buildPreparedRecord(image.context(), marker), 0)
            << ftdi_get_error_string(image.context());
        const QVector<quint16> words = image.words();

        // All four serial characters sit where the test looks, one word each.
        for (int i = 0; i < FtdiEeprom::kMarkerLength; ++i) {
            EXPECT_EQ(words.at(FtdiEeprom::kMarkerFirstWord + i), quint16(quint8(marker[i])))
                << "word " << 34 + i;
        }
        EXPECT_EQ(words.at(FtdiEeprom::kMarkerFirstWord - 1), 0x030a)
            << "serial descriptor: 10 bytes, string";
        EXPECT_TRUE(FtdiEeprom::isPrepared(words, marker));
        EXPECT_FALSE(FtdiEeprom::isPrepared(words, "wxyz"));
    }
}

TEST(FtdiAdapterTest, WrittenRecordMakesCbusPinsIo)
{
    Ft232rImage image;
    ASSERT_NE(image.context(), nullptr);
    ASSERT_GE(FtdiAdapter::buildPreparedRecord(image.context(), FtdiEeprom::kDefaultMarker), 0);
    const QVector<quint16> words = image.words();
    EXPECT_EQ(words.at(1), FtdiAdapter::kVendorId);
    EXPECT_EQ(words.at(2), FtdiAdapter::kProductId);
    EXPECT_EQ(words.at(4) >> 8, FtdiAdapter::kMaxPowerMilliamps / 2) << "USB power is counted in 2 mA";
    // CBUS0..CBUS3 one nibble each in word 10, CBUS4 in the low byte of word 11: without I/O
    // mode there the bit-bang patterns reach no pin.
    EXPECT_EQ(words.at(10), 0xaaaa);
    EXPECT_EQ(words.at(11) & 0x0f, FtdiAdapter::kCbus4Function);
}

bool ftdiAdapterPlugged()
{
    ftdi_context *context = ftdi_new();
    if (!context) {
        return false;
    }
    ftdi_device_list *list = nullptr;
    const int count = ftdi_usb_find_all(context, &list, FtdiAdapter::kVendorId, FtdiAdapter::kProductId);
    ftdi_list_free(&list);
    ftdi_free(context);
    return count > 0;
}

TEST(FtdiAdapterTest, SwitchWithoutAnAdapterFailsCleanly)
{
    // With a real adapter plugged in, this would drive its pins or rewrite its EEPROM.
    if (ftdiAdapterPlugged()) {
        GTEST_SKIP() << "an FTDI adapter is plugged in";
    }
    FtdiAdapter adapter(QStringLiteral("/dev/ttyUSB0"), FtdiEeprom::kDefaultMarker, 1ms);
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "enter" : "leave");
        MessageCapture capture;
        const AdapterResult result = adapter.switchBootMode(enter);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.errorCode, AdapterResult::kAdapterPrepared);
        EXPECT_NE(result.errorCode, AdapterResult::kAdapterNotPrepared);
        EXPECT_TRUE(result.message.startsWith(QStringLiteral("FT232R adapter: ")))
            << qPrintable(result.message);
        const QStringList messages = capture.messages();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.first(), QStringLiteral("FT232R SetBitMode\n"));
        EXPECT_TRUE(capture.startingWith(QStringLiteral("Continue to Set")).isEmpty());
        EXPECT_TRUE(capture.startingWith(QStringLiteral("Write the EEPROM")).isEmpty());
    }
}

// Which listed device is the port's adapter: only the one at the port's bus address,
// and only when it is an FT232R with the serial number sysfs gave.
TEST(FtdiAdapterTest, PicksOnlyTheAdapterAtThePortsAddress)
{
    using Device = FtdiAdapter::ListedDevice;
    const auto device = [](int bus, int address, unsigned type, const char *serial) {
        Device d;
        d.busNumber = bus;
        d.deviceAddress = address;
        d.type = type;
        d.serialNumber = serial;
        d.description = "FT232R USB UART";
        return d;
    };
    // Three adapters with the same description, as on a chassis with three boards.
    const QVector<Device> devices = {device(1, 4, 5, "AB0001"), device(1, 7, 5, "kstr"),
                                     device(3, 2, 5, "AB0003"), device(2, 9, 0, "BM0001")};
    const struct
    {
        const char *name;
        UsbPortLocation location;
        int index;
        const char *reason;
    } cases[] = {
        {"first", {1, 4, QStringLiteral("AB0001")}, 0, ""},
        {"middle", {1, 7, QStringLiteral("kstr")}, 1, ""},
        {"no serial from sysfs", {3, 2, QString()}, 2, ""},
        {"same address on another bus",
         {2, 4, QStringLiteral("AB0001")},
         -1,
         "no FTDI device at bus 2 address 4"},
        {"serial differs", {1, 4, QStringLiteral("AB0003")}, -1, "has serial number \"AB0001\""},
        {"not an FT232R", {2, 9, QString()}, -1, "is no FT232R"},
        {"nothing there", {5, 5, QString()}, -1, "no FTDI device at bus 5 address 5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        EXPECT_EQ(FtdiAdapter::pickAdapter(devices, c.location, &reason), c.index);
        if (c.index < 0) {
            EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << qPrintable(reason);
        }
    }
}

} // namespace
