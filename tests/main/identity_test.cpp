#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QPushButton>

#include "main/identity.h"
#include "main/window_fixture.h"
#include "support/builders.h"

namespace bh::test {
namespace {

// gui_main sets the identity up as the program does, so every window test runs under it.
TEST_F(WindowTest, DesktopsSeeTheNameAndIconWhileTheErrorBoxKeepsTheExecutablesName) {
    EXPECT_EQ(QApplication::applicationName(), "Bankhaul");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "bankhaul");

    const QList<QSize> sizes = ApplicationIcon().availableSizes();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_EQ(form->windowIcon().availableSizes(), sizes);

    TempDir dir;
    Choose(form->OpenCtlBtn, ctl, dir / "missing.ctl");
    form->ViewInstBtn->click();
    EXPECT_EQ(errors, (std::vector<ErrorBox>{{"test_gui", "Datei nicht gefunden."}}));
    // The file it concerns goes beneath the message, as its details.
    EXPECT_EQ(errorDetails, std::vector<std::string>{dir / "missing.ctl"});
}

}  // namespace
}  // namespace bh::test
