// The window tests need one QApplication for the whole run, named as the program names it;
// without a display they draw offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include <string>

#include "main/identity.h"
#include "main/main_form.h"
#include "main/process.h"

namespace {

// The window as the program sets it up, opened on a control and a table file, with Create
// clicked at once: a child for the tests that end the window with a signal while it writes.
int CreateInWindow(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    bh::SetUpWindowProcess();
    bh::TMainF window;
    window.OpenFromCommandLine({argv[2], argv[3]});
    window.CreateSmpBtn->click();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::string(argv[1]) == "--create-in-window")
        return CreateInWindow(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The window's settings go to a place of the tests' own, emptied first, so that no run
    // starts with a size a user or an earlier run left.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    bh::SetUpApplicationIdentity();
    QSettings(QStringLiteral("Bankhaul"), QStringLiteral("bankhaul")).clear();
    return RUN_ALL_TESTS();
}
