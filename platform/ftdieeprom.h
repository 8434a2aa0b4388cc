#pragma once

#include "platform/adaptermarker.h"
// What the program reads out of the FT232R adapter's EEPROM: whether the adapter has been
// prepared for CBUS bit-bang (its serial number is our preparation marker), the word dump
// that goes to the log, and the check of the configured marker. No USB access here, so it
// is tested on word images.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class FtdiEeprom
{
public:
    // The adapter's EEPROM is read and logged as words 0..127, eight to a row.
    static constexpr int kWordCount = 128;
    static constexpr int kWordsPerRow = 8;

    // The marker is written as the adapter's serial number. The prepared record's strings
    // follow each other from word 12 as USB string descriptors (a header word, then one word
    // per character): "FTDI" in words 12..16, "FT232R USB UART" in 17..32, the serial's
    // header in 33, so its four characters sit in words 34..37.
    static constexpr int kMarkerLength = 4;
    static constexpr int kMarkerFirstWord = 34;

    // The marker every adapter backend shares (platform/adaptermarker.h).
    static constexpr const char *kDefaultMarker = AdapterMarker::kDefault;
    static constexpr const char *kMarkerSettingKey = AdapterMarker::kSettingKey;

    // True when at least one of words 34..37 equals the code of the marker character of the
    // same position, each compared as a whole 16-bit value. An image too short to hold those
    // words, or a marker that is not four characters, is not prepared.
    static bool isPrepared(const QVector<quint16> &words, const QByteArray &marker);

    // The log rows of the dump: each row is the number of its first word as "%04x:" followed
    // by up to eight words as "%04x ".
    static QStringList rowTexts(const QVector<quint16> &words);

    // Exactly four printable ASCII characters (0x20..0x7e); otherwise *reason (may be null)
    // says what is wrong.
    static bool isValidMarker(const QString &marker, QString *reason);

    // The marker a setting names: the default when the setting is empty; the default with a
    // warning in the log when the setting is not a valid marker.
    static QByteArray markerFromSetting(const QString &setting);
};
