#pragma once
// The simulator's log category: info and above by default, debug with --verbose.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSim)
