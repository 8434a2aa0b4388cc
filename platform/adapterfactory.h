#pragma once
// Chooses the adapter backend from the "Device/adapter" setting of the configuration:
//   "ftdi" (also empty or absent)  the FT232R on the USB bus, driven through libftdi1, with the
//                                  preparation marker of "Device/adapterMarker"
//   "sim:<socket path>[,<path>...]" the chassis simulators' adapter control sockets; the
//                                  one that serves the port is used
#include "platform/adapter.h"

#include <QString>

#include <chrono>

#include <memory>

class AdapterFactory
{
public:
    static constexpr char kSettingKey[] = "Device/adapter";
    static constexpr char kFtdiSetting[] = "ftdi";
    static constexpr char kSimPrefix[] = "sim:";

    // How long the adapter of a port that another program holds is waited for.
    static constexpr std::chrono::milliseconds kHoldWait{5000};

    // The adapter behind portName of the backend the setting names, or nullptr with the
    // reason in *error (may be null). The FT232R backend gets its marker from the program
    // configuration (AppFolders). The adapter holds the port (PortHold) while it lives:
    // when another program holds it past kHoldWait, nullptr with "port busy: <port> is
    // held by <command> (PID <pid>)". Within a run of this program the hold is the run's.
    static std::unique_ptr<Adapter> create(const QString &setting, const QString &portName, QString *error);

    // As above with the raw "Device/adapterMarker" value given; an empty or invalid one means
    // the default marker (FtdiEeprom::markerFromSetting).
    static std::unique_ptr<Adapter> createWithMarker(const QString &setting, const QString &markerSetting,
                                                     const QString &portName, QString *error);

    // The raw "Device/adapter" value of the INI file at configPath; empty when the file
    // or the key is missing.
    static QString settingFrom(const QString &configPath);

    // The raw "Device/adapterMarker" value of the INI file at configPath; empty when missing.
    static QString markerSettingFrom(const QString &configPath);
};
