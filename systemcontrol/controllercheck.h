#pragma once

#include "datamodel/programinfo.h"
#include "systemcontrol/icontrolbase.h"
#include "systemcontrol/selfcheckoutcome.h"
#include "systemcontrol/shared/replykind.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

#include <atomic>
#include <memory>

class ComponentInfo;

// Equipment self-check (registry key 2): asks the output unit for six groups of health
// values, one after the other, and keeps the decoded answers in SelfCheckModel,
// announcing each update. The run's state belongs to the GUI thread (start and answers);
// only the paced sending of the six requests runs on MainController's call queue, with
// copies of the link and the frames.
class ControllerCheck : public IControlBase
{
    Q_OBJECT
public:
    static constexpr int Kind = kindOf(ReplyKind::Check);
    static constexpr int CodeStart = 15;
    static constexpr int RequestGapMs = 50;
    // A run that has not seen its last answer by then is over, so that a late answer
    // cannot fill the record of a run the page has already given up on.
    static constexpr int RunLimitMs = 15000;

    explicit ControllerCheck(const LinkMap &links, QObject *parent = nullptr);
    ~ControllerCheck() override;

    // A run is waiting for answers.
    bool running() const;
    // Ends the current run: answers that come later no longer count (the caller gave up
    // waiting for them).
    void endRun();
    // The card type and the port of the current or last run; 0 and empty when the last
    // start found no card to check.
    int runCardType() const { return m_runCardType; }
    QString runPort() const { return m_runPort; }
    // How complete the current or last run is: its answers and the record it left.
    SelfCheckOutcome outcome() const;

    // The sub-queries of a run, in the order they are sent, and what each asks for.
    static QList<int> subQueries();
    static QString subQueryName(int subCode);
    // The sub-queries the current (or last) run has had an answer to, in arrival order.
    QList<int> answeredSubQueries() const { return m_answered; }

    // Fills the fields of one answer (data of a reply to command 1) into info. A field
    // whose bytes the answer does not hold is left as it was (not reported).
    static void decodeAnswer(const QByteArray &data, ComponentInfo *info);
    // The fields a run on the output unit fills that info does not report, in record
    // order, by their field names.
    static QStringList unreportedFields(const ComponentInfo &info);

public slots:
    void readDeviceData(int code, QString text) override;
    void writeDeviceData(int code, QString text) override;
    void readDeviceInfo(int code, const QString &text) override;
    // 15: a run on the port `text`.
    void writeDeviceInfo(int code, const QString &text) override;

protected slots:
    void onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para) override;

private:
    void start(const QString &portName);

    QList<ProgramInfo> m_checkQueue;
    std::unique_ptr<ProgramInfo> m_currentCard;
    QElapsedTimer m_runClock;
    QList<int> m_answered;
    int m_runCardType = 0;
    QString m_runPort;
    std::atomic<bool> m_replyPending{false};
};
