// The test program: a QApplication on the offscreen platform for the window tests.
#include "remote/ClientWindow.h"

#include "platform/MessageBox.h"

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
    // A modal box that no test answers fails the test at once with its text, instead of holding the
    // test in the box's own loop until the run's time is up. The tests of the box itself open the
    // real one (RealModalBoxes).
    pelorin::setModalBoxGuard([](const pelorin::MessageRecord &box) {
        ADD_FAILURE() << "a modal message box came that no test answers: \"" << box.text.toStdString() << '"';
        return QMessageBox::NoButton;
    });
    return RUN_ALL_TESTS();
}
