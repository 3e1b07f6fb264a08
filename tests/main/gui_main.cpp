// The window tests need one QApplication for the whole run, named as the program names it;
// without a display they draw offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>

#include "main/identity.h"
#include "main/main_form.h"
#include "main/process.h"

namespace {

// ctest runs the window tests as many processes at once, and every window that closes writes
// its size: each process keeps its settings in a folder of its own, empty at the start, so that
// no test opens at a size a user, an earlier run or a test beside it left.
void KeepSettingsIn(const QTemporaryDir& folder) {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
}

// The window as the program sets it up, opened on a control and a table file, with Create
// clicked at once: a child for the tests that end the window with a signal while it writes.
int CreateInWindow(int argc, char** argv) {
    const QTemporaryDir settings;
    KeepSettingsIn(settings);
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
    const QTemporaryDir settings;
    KeepSettingsIn(settings);
    QApplication app(argc, argv);
    bh::SetUpApplicationIdentity();
    return RUN_ALL_TESTS();
}
