// The single-instance rule.
#include "platform/singleinstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test gets a private temporary folder as XDG_RUNTIME_DIR, with owner-only permissions. The
// lock file is created there, and the saved value is put back afterwards.
class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_saved); }

    QTemporaryDir m_runtime;
    QByteArray m_saved;
};

const QString name = QStringLiteral("['{EFEB2EF6-F8E0-AE44-BABE-1BBEF2C7FD56}']");

TEST_F(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstEnds)
{
    auto first = std::make_unique<SingleInstance>(name);
    ASSERT_TRUE(first->acquire());
    // Acquiring again while already holding the lock still succeeds.
    EXPECT_TRUE(first->acquire()); // holding it already
    EXPECT_TRUE(first->lockPath().startsWith(m_runtime.path()));
    EXPECT_TRUE(first->lockPath().contains("EFEB2EF6-F8E0-AE44-BABE-1BBEF2C7FD56"));

    SingleInstance second(name);
    EXPECT_FALSE(second.acquire());
    // Destroying the first holder releases the lock, so the second acquire now succeeds.
    first.reset();
    EXPECT_TRUE(second.acquire());
}

TEST_F(SingleInstanceTest, LockOfACrashedInstanceIsTakenOver)
{
    // The child takes the lock and calls _exit, so no destructor runs and the lock file stays
    // behind. A new instance must still get the lock once that process has ended.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance held(name);
        _exit(held.acquire() ? 0 : 1); // dies holding the lock, leaving the file behind
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    SingleInstance next(name);
    ASSERT_TRUE(QFile::exists(next.lockPath()));
    EXPECT_TRUE(next.acquire());
}

} // namespace
