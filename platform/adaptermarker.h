#pragma once

#include <QByteArray>
#include <QVector>

// The word a prepared USB-serial adapter carries in its EEPROM (as its serial number), the
// same for every adapter backend: the FT232R's and the simulator's. One spelling and one
// test, so an adapter prepared by one program version or backend counts as prepared by all.
namespace AdapterMarker {

constexpr int kLength = 4;
// Lower case on purpose: FTDI's factory serial numbers are upper-case letters and digits,
// so an adapter fresh from the factory never matches a character of it by chance.
constexpr char kDefault[] = "kstr";
constexpr char kSettingKey[] = "Device/adapterMarker";

// The preparedness test: the stored characters (their codes, one per position, as the
// FT232R keeps them in 16-bit words) carry the marker when at least one position holds the
// marker's character at that position, compared as a whole code (so case counts). Fewer
// than four stored characters, or a marker that is not four characters, never match.
bool matches(const QVector<quint16> &stored, const QByteArray &marker);
// The same test on stored characters given as bytes.
bool matches(const QByteArray &stored, const QByteArray &marker);

} // namespace AdapterMarker
