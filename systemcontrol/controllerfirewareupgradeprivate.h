#pragma once

// What the files of ControllerFirewareUpgrade (the run, the device-link path, the bootloader
// path) share and nobody else uses: the card types that choose a path and the setter of the
// board state the run keeps.
#include "systemcontrol/controllerfirewareupgrade.h"

namespace FirewareUpgradePrivate {

constexpr int CardBackplane = 6;
constexpr int CardOutputUnit = 13;

void setBoardState(ControllerFirewareUpgrade::BoardState state);

} // namespace FirewareUpgradePrivate
