#pragma once
// Chooses the adapter backend from the "Device/adapter" setting of the configuration:
//   "ftdi" (also empty or absent)  the FT232R on the USB bus, driven through libftdi1
//   "sim:<socket path>"            the chassis simulator's adapter control socket
#include "platform/adapter.h"

#include <QString>

#include <memory>

class AdapterFactory
{
public:
    static constexpr char kSettingKey[] = "Device/adapter";
    static constexpr char kFtdiSetting[] = "ftdi";
    static constexpr char kSimPrefix[] = "sim:";

    // The adapter the setting names, or nullptr with the reason in *error (may be null).
    static std::unique_ptr<Adapter> create(const QString &setting, QString *error);

    // The raw "Device/adapter" value of the INI file at configPath; empty when the file
    // or the key is missing.
    static QString settingFrom(const QString &configPath);
};
