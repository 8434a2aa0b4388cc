#include "systemcontrol/icontrolbase.h"

#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/resultmodel.h"

IControlBase::IControlBase(const LinkMap &links, QObject *parent) : QObject(parent), m_links(links)
{
    ResultModel *hub = ResultModel::instance();
    connect(hub, &ResultModel::signal_ReceiveData_changed, this, &IControlBase::onReceiveData);
    connect(hub, &ResultModel::signal_ReceiveEMBData_changed, this, &IControlBase::onReceiveEMBData);
}

IControlBase::~IControlBase() = default;

void IControlBase::onReceiveData(CommonType::ST_CmdType, QByteArray) {}

void IControlBase::onReceiveEMBData(CommonType::ST_CmdType, UnPackgePara) {}

std::shared_ptr<SerialportController> IControlBase::selectLink(const QString &portName)
{
    m_currentLink = m_links.value(portName);
    return m_currentLink;
}

bool IControlBase::sendOnCurrentLink(const QByteArray &frame)
{
    return m_currentLink && m_currentLink->sendData(frame);
}
