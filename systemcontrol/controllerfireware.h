#pragma once

#include "systemcontrol/icontrolbase.h"
#include "systemcontrol/shared/replykind.h"

// Cards and firmware versions (registry key 1): turns the chassis' identity answer into
// the output unit's record, asks for the version of every part and stores the answers
// in FirewareModel, announcing each change through ResultModel.
class ControllerFireware : public IControlBase
{
    Q_OBJECT
public:
    static constexpr int Kind = kindOf(ReplyKind::Fireware);
    static constexpr int CodeVersionQuery = 2;
    static constexpr int CodeReconnect = 8;
    // Pause between the two version requests; the calling thread sleeps.
    static constexpr int VersionRequestGapMs = 100;

    explicit ControllerFireware(const LinkMap &links, QObject *parent = nullptr);

    // Version and build-date texts of a version answer's data area; empty texts for a
    // field the data does not hold completely. Selector 0 when the data is too short.
    struct VersionAnswer
    {
        int selector = 0;
        QString version;
        QString date;
    };
    static VersionAnswer decodeVersionAnswer(const QByteArray &data);
    // The request for the version answer of `selector` (1: MCU and ICs, 2: FPGA).
    static QByteArray versionRequest(quint8 selector);

public slots:
    void readDeviceData(int code, QString text) override;
    void writeDeviceData(int code, QString text) override;
    // 2: version query on the port `text`; 8: reconnect every link.
    void readDeviceInfo(int code, const QString &text) override;
    void writeDeviceInfo(int code, const QString &text) override;

protected slots:
    void onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para) override;

private:
    void sendVersionQuery(const QString &portName);
    void reconnectAll();
    void handleIdentity(const QString &portName);
    void handleVersionAnswer(const UnPackgePara &para);
};
