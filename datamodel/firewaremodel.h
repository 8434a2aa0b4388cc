#pragma once

#include "datamodel/programinfo.h"

#include <QList>
#include <QObject>

// The cards of the connected equipment and their firmware versions. One instance lives
// in ControlDataModel; it is read and written on the GUI thread only.
class FirewareModel : public QObject
{
    Q_OBJECT
public:
    explicit FirewareModel(QObject *parent = nullptr);
    // Copies the main card list and the connection facts, not the capture list nor the
    // device identifier; the main window works on such copies.
    FirewareModel(const FirewareModel &other);

    QList<ProgramInfo> programs() const { return m_programList; }
    QList<ProgramInfo> capturePrograms() const { return m_captureList; }
    void setPrograms(const QList<ProgramInfo> &list) { m_programList = list; }
    void setCapturePrograms(const QList<ProgramInfo> &list) { m_captureList = list; }

    bool connected() const { return m_connected; }
    void setConnected(bool v) { m_connected = v; }
    bool blockSizeGiven() const { return m_blockSizeGiven; }
    void setBlockSizeGiven(bool v) { m_blockSizeGiven = v; }
    int blockSize() const { return m_blockSize; }
    void setBlockSize(int v) { m_blockSize = v; }
    int deviceId() const { return m_deviceId; }
    void setDeviceId(int v) { m_deviceId = v; }

    // The record of the output unit as it stands before any answer: type 13, all five
    // parts, fitted, no port yet.
    static ProgramInfo defaultOutputUnit();
    // The backplane as its bootloader identifies it: type 6 with its MCU.
    static ProgramInfo defaultBackplane();
    // The capture card record: type 12 with MCU and FPGA.
    static ProgramInfo defaultCaptureCard();

private:
    QList<ProgramInfo> m_programList;
    QList<ProgramInfo> m_captureList;
    bool m_connected = false;
    bool m_blockSizeGiven = false;
    int m_blockSize = 2048;
    int m_deviceId = 0;
};
