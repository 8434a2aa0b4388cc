// Test entry for the non-GUI tests: a QCoreApplication exists for the whole run so
// that Qt objects with event loops, timers and sockets behave as in the program.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
