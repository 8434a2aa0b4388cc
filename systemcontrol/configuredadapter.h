#pragma once
// The adapter the program configuration names for a port: "Device/adapter" and
// "Device/adapterMarker", read afresh from the file at each call (InforOfConfig), handed to
// AdapterFactory. Any thread.
#include "platform/adapter.h"

#include <QString>

#include <memory>

class ConfiguredAdapter
{
public:
    // nullptr with the reason in *error (may be null), as AdapterFactory::createWithMarker.
    static std::unique_ptr<Adapter> create(const QString &portName, QString *error);
};
