#pragma once
// What every harness under fuzz/ shares: the one-time Qt set-up, a quiet log, a scratch
// folder of the process, and the way a broken property ends the run.
//
// Threads: libFuzzer calls the harness on one thread; everything here belongs to it.
#include <QByteArray>
#include <QString>

#include <cstdio>

namespace FuzzSupport {

// Creates the QCoreApplication (once), silences Qt's message output and the program's
// and the device's logs, and makes the scratch folder. Call from LLVMFuzzerInitialize.
void initialise(int *argc, char ***argv);

// A folder of this process below the system's temporary folder; removed at exit.
QString scratchFolder();

// Writes bytes to name inside the scratch folder and returns the file's path.
QString writeScratchFile(const QString &name, const QByteArray &bytes);

// Names of the entries left in folder (hidden ones included), for the checks that a
// refused input leaves nothing behind.
QStringList entriesOf(const QString &folder);

// Prints what went wrong and stops the process so that libFuzzer records the input.
[[noreturn]] void propertyFailed(const char *property, const char *file, int line);

} // namespace FuzzSupport

// A property of the code under test; its failure counts as a crash.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::FuzzSupport::propertyFailed(#condition, __FILE__, __LINE__);                                   \
    } while (false)
