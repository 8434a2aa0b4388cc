#pragma once

#include "systemcontrol/icontrolbase.h"
#include "systemcontrol/shared/replykind.h"

#include <mutex>

class EdidDataModel;

// Output card settings (registry key 9): reads the card's timing, output mode,
// interface, pass-through, split mode and custom-timing flag into ROutputSetDataModel,
// and writes what EdidDataModel holds. Requests go to the port that answered last.
//
// Threads: the object lives in the GUI thread, where its reply handlers run. The entry
// points may run on another thread (the command line runs them on a worker so that the
// pauses do not hold its event loop); they only send frames, and the port they send to
// is guarded by m_portMutex.
class ControllerOutSet : public IControlBase
{
    Q_OBJECT
public:
    static constexpr int Kind = kindOf(ReplyKind::OutSet);
    static constexpr int CodeRead = 10;
    static constexpr int CodeFactoryReset = 18;
    static constexpr int CodeOutputMode = 24;
    static constexpr int CodeInterface = 25;
    static constexpr int CodeSplitMode = 26;
    // The write replies of these three are tagged with their write's code; one with an
    // error code is reported as a failure naming that code.
    // Any other write code writes the timing and the custom-timing flag.
    static constexpr int CodeTiming = 0;
    // Reply tags of the read sequence, in the order the card answers them.
    static constexpr int ReplyTimingRead = ReplyCode::TimingRead;
    static constexpr int ReplyTransferRead = ReplyCode::TransferRead;
    static constexpr int ReplyInterfaceRead = ReplyCode::InterfaceRead;
    static constexpr int ReplyOutputModeRead = ReplyCode::OutputModeRead;
    static constexpr int ReplySplitModeRead = ReplyCode::SplitModeRead;
    static constexpr int ReadReplies[] = {ReplyTimingRead, ReplyTransferRead, ReplyInterfaceRead,
                                          ReplyOutputModeRead, ReplySplitModeRead};
    static constexpr int ReadGapMs = 200;
    static constexpr int TimingWriteGapMs = 500;

    explicit ControllerOutSet(const LinkMap &links, QObject *parent = nullptr);

    QString lastPortName() const;

    // The 25-byte timing block of a timing write.
    static QByteArray timingBlock(const EdidDataModel &edid);

public slots:
    void readDeviceData(int code, QString text) override;
    void writeDeviceData(int code, QString text) override;
    // 10: the read sequence (blocks for 1.2 s).
    void readDeviceInfo(int code, const QString &text) override;
    // 18 factory reset, 24 output mode, 25 interface, 26 split mode, other: timing.
    void writeDeviceInfo(int code, const QString &text) override;

protected slots:
    void onReceiveData(CommonType::ST_CmdType type, QByteArray contents) override;
    void onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para) override;

private:
    // Sends on the link of lastPortName (reselect) or on the one selected last.
    void send(bool reselect, bool isWrite, quint32 command, const QByteArray &payload);
    void sendTransferSetUp(quint32 length);
    void readSequence();
    void writeTiming(const EdidDataModel &edid);
    void handleReply(const CommonType::ST_CmdType &type, const UnPackgePara &para);

    mutable std::mutex m_portMutex;
    QString m_lastPortName;
    std::shared_ptr<SerialportController> m_selected;
};
