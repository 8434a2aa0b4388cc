#pragma once
// The board's STM32 system bootloader as seen over the serial line. So far it knows the
// synchronisation: the first 0x7F after a boot into the bootloader is acknowledged with
// 0x79 (the line rate is then fixed). Commands after it get no answer yet.
// Event-loop thread only.
#include <QByteArray>

class BootloaderTarget
{
public:
    // Bytes received in bootloader mode; returns the bytes the bootloader sends back.
    QByteArray receive(const QByteArray &bytes);
    // A new boot into the bootloader: it waits for the synchronisation byte again.
    void reset();
    bool synchronised() const { return m_synchronised; }

private:
    bool m_synchronised = false;
};
