#pragma once

#include <QString>

#include <chrono>
#include <memory>

// The claim of one program on one serial port and the adapter behind it, for a whole run:
// the serial link takes it before it first opens the port and keeps it across every close
// and reopen (an adapter step, a mode switch), and the adapter step takes it before it
// drives the pins, so no other program of ours touches either in between.
//
// A lock file per port (named after the port's real device path, symlinks resolved) in
// /run/lock when that is writable, which every user shares, else the user's runtime
// folder; flock held on a descriptor that stays open. The holder writes its PID and
// command line into the file, so a refused program can say who has the port. The lock dies
// with the process, so a lock file left behind by a crash blocks nobody.
//
// Within one process every hold of a port shares one lock (reference counted): the link
// and the adapter step of the same run hold it together; it ends with the last copy.
//
// Threads: any thread; holds of a process are kept in a registry under a mutex.
class PortHold
{
public:
    enum class Status
    {
        Held,
        Busy,  // another program holds the port
        Failed // no lock file could be made
    };

    // Holds nothing.
    PortHold();
    ~PortHold();
    PortHold(const PortHold &) = default;
    PortHold &operator=(const PortHold &) = default;

    // Takes the hold of port, trying again while another program has it for up to wait.
    // Busy ends with "port busy: <port> is held by <command> (PID <pid>)" in *error.
    static PortHold acquire(const QString &port, std::chrono::milliseconds wait, QString *error,
                            Status *status = nullptr);

    bool isHeld() const;
    // The real device path this hold is for; empty when nothing is held.
    QString key() const;
    // Gives up this copy's share; the lock ends with the last share of the process.
    void release();

    // Whether another program holds port right now, without opening the port; the holder
    // as "<command> (PID <pid>)" in *holder.
    static bool heldElsewhere(const QString &port, QString *holder = nullptr);
    // Whether this process holds port.
    static bool heldHere(const QString &port);

    // The real device path of port: symlinks resolved, or the cleaned absolute path of a
    // port that does not exist (yet).
    static QString keyOf(const QString &port);
    // Where the lock files are: the folder set for tests, /run/lock when writable, else the
    // user's runtime folder.
    static QString lockFolder();
    // For tests: another folder for the lock files (empty: the usual one).
    static void setLockFolder(const QString &folder);
    static QString lockFileOf(const QString &port);

    struct Share;

private:
    explicit PortHold(std::shared_ptr<Share> share);

    std::shared_ptr<Share> m_share;
};
