#include "systemcontrol/configuredadapter.h"

#include "datamodel/inforofconfig.h"
#include "platform/adapterfactory.h"

std::unique_ptr<Adapter> ConfiguredAdapter::create(const QString &portName, QString *error)
{
    const InforOfConfig::Device device = InforOfConfig::deviceOf();
    return AdapterFactory::createWithMarker(device.adapter, device.adapterMarker, portName, error);
}
