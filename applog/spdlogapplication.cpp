#include "applog/spdlogapplication.h"

namespace LG {

SpdlogApplication &SpdlogApplication::instance()
{
    // Deliberately leaked: see the class comment.
    static SpdlogApplication *const s_instance = new SpdlogApplication;
    return *s_instance;
}

} // namespace LG
