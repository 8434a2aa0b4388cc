#pragma once

#include <QString>
#include <memory>

// The single-instance rule: the first process to acquire the named lock holds it for
// its whole life; the system frees it when that process ends, even by a crash.
class SingleInstance
{
public:
    // name: the lock's identity, e.g. the program's GUID text.
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the lock (or already held it); false when
    // another running instance holds it.
    bool acquire();

    // Where the lock lives, for diagnostics.
    QString lockPath() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
