// The test program: a QApplication on the offscreen platform for the window tests.
#include "remote/ClientWindow.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests never reach the desktop keyring of whoever runs them: the client's password goes to
    // its file unless a test stands in a keyring of its own.
    pelorin::remote::ClientPassword::setStore({});
    return RUN_ALL_TESTS();
}
