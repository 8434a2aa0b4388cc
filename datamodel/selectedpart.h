#pragma once

// One ticked part of a firmware tree, in tree order.
struct SelectedPart
{
    bool fromCaptureTree = false;
    int cardType = 0;
    int slot = -1;
    // CommonType::SubProgramType value.
    int partType = 0;
};
