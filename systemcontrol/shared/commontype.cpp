#include "systemcontrol/shared/commontype.h"

void CommonType::registerMetaTypes()
{
    qRegisterMetaType<CommonType::ST_CmdType>("CommonType::ST_CmdType");
    qRegisterMetaType<CommonType::SubProgramType>("CommonType::SubProgramType");
}
