#pragma once
// The health values the output unit reports to the self-check sub-queries. The
// defaults are those of a healthy unit; --selfcheck replaces some of them to show a
// faulty one.
#include <QString>
#include <QtGlobal>

struct SelfCheckValues
{
    // The FPGA build time as the unit reports it.
    struct Time
    {
        quint16 year = 0;
        quint8 month = 0;
        quint8 day = 0;
        quint8 hour = 0;
        quint8 minute = 0;
        quint8 second = 0;
        quint16 milliseconds = 0;
    };

    quint8 supplyVoltage = 12; // whole volts
    quint8 temperature = 45;   // degrees Celsius
    quint8 spiFlash = 1;       // 1: good
    quint8 icStates = 0x7F;    // one bit per chip, 1: good
    quint8 fpgaTemperature = 60;
    quint8 ddrState = 1; // 0: fault
    Time fpgaTime = {2026, 11, 2, 10, 20, 30, 0};

    // Applies "KEY=VALUE[,KEY=VALUE...]" with the keys voltage, temperature, spi, ics,
    // fpgatemp, ddr (0..255, decimal or 0x hex) and fpgatime ("YYYY/M/D h:m:s:ms").
    // False with *error set on a bad text; the values are then unchanged.
    bool apply(const QString &settings, QString *error);
};
