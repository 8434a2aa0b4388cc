/*
 * Pure helpers over a word image of the adapter EEPROM: they decide from the marker words whether
 * the adapter was prepared, format the image as hex log rows, and check a configured marker before
 * turning it into the bytes the preparedness test compares. No state is kept between calls.
 */
#include "platform/ftdieeprom.h"

#include <QDebug>

bool FtdiEeprom::isPrepared(const QVector<quint16> &words, const QByteArray &marker)
{
    // An image shorter than 38 words (34 + 4) cannot hold the serial's characters, so it counts as
    // unprepared.
    if (words.size() < kMarkerFirstWord + kMarkerLength)
        return false;
    return AdapterMarker::matches(words.mid(kMarkerFirstWord, kMarkerLength), marker);
}

QStringList FtdiEeprom::rowTexts(const QVector<quint16> &words)
{
    QStringList rows;
    for (int first = 0; first < words.size(); first += kWordsPerRow) {
        // The label is the first word's index in hex: 20 words give rows "0000:", "0008:" and
        // "0010:", the last holding four words.
        QString row = QString::asprintf("%04x:", first);
        const int end = qMin(first + kWordsPerRow, words.size());
        for (int i = first; i < end; ++i) {
            row += QString::asprintf("%04x ", words.at(i));
        }
        rows.append(row);
    }
    return rows;
}

bool FtdiEeprom::isValidMarker(const QString &marker, QString *reason)
{
    QString why;
    if (marker.size() != kMarkerLength) {
        why = QStringLiteral("has %1 characters, not %2").arg(marker.size()).arg(kMarkerLength);
    } else {
        // The loop stops at the first bad character, so a tab in third place yields "character 3
        // (U+0009) is not printable ASCII".
        for (int i = 0; i < marker.size() && why.isEmpty(); ++i) {
            const ushort code = marker.at(i).unicode();
            if (code < 0x20 || code > 0x7e) {
                why = QStringLiteral("character %1 (U+%2) is not printable ASCII")
                          .arg(i + 1)
                          .arg(code, 4, 16, QLatin1Char('0'));
            }
        }
    }
    if (reason) {
        *reason = why;
    }
    return why.isEmpty();
}

QByteArray FtdiEeprom::markerFromSetting(const QString &setting)
{
    if (setting.isEmpty()) {
        return QByteArray(kDefaultMarker);
    }
    QString reason;
    if (!isValidMarker(setting, &reason)) {
        // The preparedness test compares four words, one per ASCII character: any other
        // marker would never match what was written, and the adapter would be reprogrammed
        // on every run.
        qWarning().noquote() << QStringLiteral("%1 \"%2\" %3; using \"%4\"")
                                    .arg(QLatin1String(kMarkerSettingKey), setting, reason,
                                         QLatin1String(kDefaultMarker));
        return QByteArray(kDefaultMarker);
    }
    // A valid marker is printable ASCII only, so toLatin1 gives exactly four bytes.
    return setting.toLatin1();
}
