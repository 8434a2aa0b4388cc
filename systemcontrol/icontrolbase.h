#pragma once

#include "systemcomm/unpackgepara.h"
#include "systemcontrol/shared/commontype.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

class SerialportController;

using LinkMap = QMap<QString, std::shared_ptr<SerialportController>>;

// Base of every device controller. A controller lives in the GUI thread, owns a copy
// of the framework's link map, sends on `currentLink`, and receives every decoded
// message through ResultModel, keeping those of its own kind.
class IControlBase : public QObject
{
    Q_OBJECT
public:
    explicit IControlBase(const LinkMap &links, QObject *parent = nullptr);
    ~IControlBase() override;

    const LinkMap &links() const { return m_links; }
    std::shared_ptr<SerialportController> currentLink() const { return m_currentLink; }

public slots:
    // Read-type entry; the framework never calls it.
    virtual void readDeviceData(int code, QString text) = 0;
    // Write-type entry; the framework calls it once, on the alarm controller, to start it.
    virtual void writeDeviceData(int code, QString text) = 0;
    // Query entry, reached through MainController::queryController.
    virtual void readDeviceInfo(int code, const QString &text) = 0;
    // Command entry, reached through MainController::commandController.
    virtual void writeDeviceInfo(int code, const QString &text) = 0;

protected slots:
    // Reply handlers, connected to ResultModel in the constructor; run in the GUI thread.
    virtual void onReceiveData(CommonType::ST_CmdType type, QByteArray contents);
    virtual void onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para);

protected:
    // Makes the link of portName the current one; empty when the map has no such port.
    std::shared_ptr<SerialportController> selectLink(const QString &portName);
    // Sends a frame on the current link; false (and nothing sent) without one.
    bool sendOnCurrentLink(const QByteArray &frame);

    std::shared_ptr<SerialportController> m_currentLink;
    LinkMap m_links;
    int m_carriedInt = -1;
};
