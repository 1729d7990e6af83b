// The ThreadSanitizer program: the tests of the threaded CAT link (the link thread and the window
// thread of Radio) and of the remote server's door (its own thread and the window's) on an event
// loop of their own.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
