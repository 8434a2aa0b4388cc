#pragma once

#include <QMetaType>
#include <QString>

// Outcome record of ResultModel::signal_ResultModel_Changed. The fields named
// carried* travel with the record but nothing in the program reads them.
struct ST_ResultData
{
    int resultType = 0;
    bool carriedFlag = false;
    QString message;
    int carriedInt = 0;
    qint64 carriedLong = 0;
    int carriedIndex = -1;
    bool resetSucceeded = true;
    bool timedOut = false;
    QString portName;
    bool carriedFlag2 = false;
    bool replySeen = false;
    bool compareFlag = false;
    // Output settings (resultType 9): the output controller's code of the operation a
    // time-out or a refused write is about (10 read, 0 timing, 18 factory reset, 24 output
    // mode, 25 interface, 26 split mode); -1 when the result does not say.
    int outputCode = -1;
};

Q_DECLARE_METATYPE(ST_ResultData)

// Result codes carried in ST_ResultData::resultType.
namespace ResultCode {
constexpr int SelfCheck = 2;
constexpr int Handshake = 3;
constexpr int PortOpened = 4;
constexpr int UpgradeFinished = 6;
constexpr int AdapterOrProbe = 7;
constexpr int OutputSetting = 9;
constexpr int ConnectFinished = 11;
constexpr int NoSerialPort = 14;
// The adapter behind portName is not prepared for switching its board (nothing was written
// to it). message names the adapter. Ends an upgrade run; the window asks the operator
// whether to prepare it (ControllerFirewareUpgrade::CodePrepareAdapter).
constexpr int AdapterNotPrepared = 15;
// Every image of the upgrade was written, but restarting the equipment afterwards failed
// (adapter or reopening the port); message says which. The operator must power-cycle it.
constexpr int UpgradeRestartFailed = 16;
// Every image was written and the equipment restarted, but the bootloader of at least one
// part refused to read its flash back (read protection), so the write was not checked;
// message names those parts. Reported with ok true, instead of UpgradeFinished.
constexpr int UpgradeNotVerified = 17;
// Every image was written and the equipment restarted, but a part reported another version
// than the package names for it (message: "the board restarted with V… instead of V…";
// ControllerFirewareUpgrade::lastFailure names the part). Ends the run as a failure.
constexpr int UpgradeWrongVersion = 18;
// The probe of the silent portName found a board in its bootloader that does not start its
// firmware when restarted (its flash was left half written): its link stays closed.
// message names the card; the card record says so (ProgramInfo::mcuInBootloader).
constexpr int BoardInBootloader = 19;
} // namespace ResultCode
