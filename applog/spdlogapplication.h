#pragma once

#include "applog/spdlogbase.h"

namespace LG {

// The program's one log. Created on first use and never destroyed, so threads that
// still log while the process ends never meet a dead object.
class SpdlogApplication : public SpdlogBase
{
public:
    static SpdlogApplication &instance();

private:
    SpdlogApplication() = default;
};

} // namespace LG
