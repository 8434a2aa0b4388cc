#pragma once

#include <QString>

#include <functional>
#include <memory>

// The program's crash handler. While an installed handler lives, a fatal error in any
// thread writes "<id>.dmp" (what went wrong and where, with the call stack) and the
// crash text file "<id>.txt" into the dump folder, runs the crash callback, and then
// lets the process end as it would have without the handler. One per process.
class KVExceptionHandler
{
public:
    // Runs on the crashing thread, after the dump files are written, with a few seconds
    // to finish before the process is ended anyway.
    using CrashCallback = std::function<void()>;

    // Creates the dump folder when missing and installs the handler. Returns nothing,
    // after logging "KVExceptionHandler initialization failed!", when the folder cannot
    // be made or a handler is already installed. A non-zero reporterFlag with a
    // reporterPath runs that program after the callback, its arguments the seven lines of
    // the crash text, and waits for it.
    static std::unique_ptr<KVExceptionHandler>
    install(const QString &dumpFolder, const QString &productVersion, const QString &reporterPath,
            int reporterFlag, const QString &organisationName, CrashCallback crashCallback);

    // Uninstalls: the handlers that were there before come back.
    ~KVExceptionHandler();
    KVExceptionHandler(const KVExceptionHandler &) = delete;
    KVExceptionHandler &operator=(const KVExceptionHandler &) = delete;

    // The platform backend's state.
    struct Private;

private:
    explicit KVExceptionHandler(std::unique_ptr<Private> d);

    std::unique_ptr<Private> m_d;
};
