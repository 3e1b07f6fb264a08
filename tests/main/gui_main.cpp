// The window tests need one QApplication for the whole run, named as the program names it;
// without a display they draw offscreen.
#include <gtest/gtest.h>

#include <QApplication>

#include "main/identity.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    bh::SetUpApplicationIdentity();
    return RUN_ALL_TESTS();
}
