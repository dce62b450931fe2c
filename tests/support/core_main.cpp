// Test entry for the layers below the window: a core application and no real home folder.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    testsupport::keepMakerAddressesOnLoopback();
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
