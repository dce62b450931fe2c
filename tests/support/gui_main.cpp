// Test entry for the window: a widgets application on the offscreen platform, dialogs answered by
// the tests, and no real home folder.
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    testsupport::keepMakerAddressesOnLoopback();
    // Offscreen unless a display platform was asked for (the browser tests also run under xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Dialogs::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
