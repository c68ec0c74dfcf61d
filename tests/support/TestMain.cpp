#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

// Every test program shares this main: a QApplication on the offscreen platform
// (unless the test run chose another), so widgets and onMain work are available.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
