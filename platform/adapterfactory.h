#pragma once
// Chooses the adapter backend from the "Device/adapter" setting of the program
// configuration, which its owner reads and hands in with the "Device/adapterMarker" one:
//   "ftdi" (also empty or absent)  the FT232R on the USB bus, driven through libftdi1, with the
//                                  preparation marker
//   "sim:<socket path>[,<path>...]" the chassis simulators' adapter control sockets; the
//                                  one that serves the port is used
#include "platform/adapter.h"

#include <QString>

#include <chrono>

#include <memory>

class AdapterFactory
{
public:
    // The setting's name in messages.
    static constexpr char kSettingKey[] = "Device/adapter";
    static constexpr char kFtdiSetting[] = "ftdi";
    static constexpr char kSimPrefix[] = "sim:";

    // How long the adapter of a port that another program holds is waited for.
    static constexpr std::chrono::milliseconds kHoldWait{5000};

    // The adapter behind portName of the backend the setting names, or nullptr with the
    // reason in *error (may be null). markerSetting is the raw "Device/adapterMarker" value;
    // an empty or invalid one means the default marker (FtdiEeprom::markerFromSetting).
    // The adapter holds the port (PortHold) while it lives: when another program holds it
    // past kHoldWait, nullptr with "port busy: <port> is held by <command> (PID <pid>)".
    // Within a run of this program the hold is the run's.
    static std::unique_ptr<Adapter> createWithMarker(const QString &setting, const QString &markerSetting,
                                                     const QString &portName, QString *error);
};
