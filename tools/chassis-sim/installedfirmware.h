#pragma once
// The firmware the board runs, as its version answers report it: the power-up texts of
// the command line until a boot into the firmware installs received images or the
// microcontroller's newly written flash.
//
// Installing an image: target 1 is the FPGA (version selector 2); targets 4 and 256 are
// the MCU and its ICs, which the chassis reports as one text (selector 1). An image
// carrying the ASCII marker "KESTREL-VERSION=" sets the version to the bytes after it,
// up to the first NUL or non-printable byte, at most 16 characters; "KESTREL-DATE="
// likewise sets the date, at most 30. Each marker counts on its own; a missing marker,
// or one with no text behind it, leaves its text as it was. Other targets change nothing.
// With --keep-old-version nothing is installed: the old texts stay, as from firmware that
// restarts as the version it was.
// Event-loop thread only.
#include <QByteArray>
#include <QtGlobal>

struct SimOptions;

class InstalledFirmware
{
public:
    explicit InstalledFirmware(const SimOptions &options);

    // Installs the image received for (target, index) and logs what it changed.
    void install(quint32 target, quint16 index, const QByteArray &image);
    // Installs what the microcontroller's flash holds (written through its bootloader):
    // the markers set the MCU texts (selector 1) by the same rule. False when it carries
    // neither marker.
    bool installFlash(const QByteArray &flash);

    QByteArray mcuVersion() const { return m_mcuVersion; }
    QByteArray mcuDate() const { return m_mcuDate; }
    QByteArray fpgaVersion() const { return m_fpgaVersion; }
    QByteArray fpgaDate() const { return m_fpgaDate; }

    // The text after the first `marker` in image, as described above. False when the
    // marker is missing or nothing printable follows it.
    static bool markerText(const QByteArray &image, const QByteArray &marker, int maxLength,
                           QByteArray *text);

private:
    // Sets each text whose marker the image carries; false when it carries neither.
    static bool applyMarkers(const QByteArray &image, QByteArray *version, QByteArray *date);

    QByteArray m_mcuVersion;
    QByteArray m_mcuDate;
    QByteArray m_fpgaVersion;
    QByteArray m_fpgaDate;
    bool m_keepOld = false;
};
