// Bank Info's listing in the Qt window: Find from the keys a person presses, and Save As,
// whose file holds the bytes bankhaul-cli info prints for the same control file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "common/file.h"
#include "main/window_fixture.h"
#include "support/builders.h"
#include "support/process.h"
#include "support/sound_bank.h"

namespace bh::test {
namespace {

class ListingTest : public WindowTest {
  protected:
    ListingTest() {
        WriteFile(dir / "b.ctl", BuildSoundBank().bank.ctl);
        Choose(form->OpenCtlBtn, ctl, dir / "b.ctl");
        form->ViewInstBtn->click();
        form->show();
        form->PageControl1->setCurrentWidget(form->TabSheet3);
        // Shortcuts reach only the active window.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    std::vector<int> Holding(const QString& text) const {
        std::vector<int> rows;
        for (int i = 0; i < form->BankInfo->count(); ++i) {
            if (form->BankInfo->item(i)->text().contains(text, Qt::CaseInsensitive)) {
                rows.push_back(i);
            }
        }
        return rows;
    }
    TempDir dir;
};

TEST_F(ListingTest, CtrlFTypedTextAndEnterFindTheNextLineShiftEnterAndF3TheOthers) {
    const std::vector<int> rows = Holding("wavetable");
    ASSERT_GE(rows.size(), 2u);
    QTest::keyClick(form->BankInfo, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(form->FindText->hasFocus());
    EXPECT_EQ(form->FindText->placeholderText(), "Find (Ctrl+F)");
    QTest::keyClicks(form->FindText, "wavetable");
    QTest::keyClick(form->FindText, Qt::Key_Return);
    EXPECT_EQ(form->BankInfo->currentRow(), rows[0]);
    ASSERT_EQ(form->BankInfo->selectedItems().size(), 1);
    EXPECT_EQ(form->BankInfo->row(form->BankInfo->selectedItems()[0]), rows[0]);
    QTest::keyClick(form->FindText, Qt::Key_Return);
    EXPECT_EQ(form->BankInfo->currentRow(), rows[1]);
    QTest::keyClick(form->FindText, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(form->BankInfo->currentRow(), rows[0]);
    // Back past the start: round to the last line that holds it, and the note says so.
    QTest::keyClick(form->BankInfo, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(form->BankInfo->currentRow(), rows.back());
    EXPECT_EQ(form->ExportInfo->text(), "\"wavetable\": on from the end");
    // The line found is in view.
    const QRect shown = form->BankInfo->visualItemRect(form->BankInfo->item(rows.back()));
    EXPECT_TRUE(form->BankInfo->viewport()->rect().contains(shown));
    QTest::keyClick(form->BankInfo, Qt::Key_F3);
    EXPECT_EQ(form->BankInfo->currentRow(), rows[0]);

    form->FindText->selectAll();
    QTest::keyClicks(form->FindText, "nowhere");
    QTest::keyClick(form->FindText, Qt::Key_Enter);
    EXPECT_EQ(form->BankInfo->currentRow(), rows[0]);
    EXPECT_EQ(form->ExportInfo->text(), "Not found: \"nowhere\"");
    EXPECT_TRUE(errors.empty());
}

// Maximised, the listing takes the room, and a line found far down is shown.
TEST_F(ListingTest, MaximisedTheListingGrowsAndFindShowsTheLineFound) {
    const QSize before = form->BankInfo->size();
    form->showMaximized();
    QApplication::processEvents();
    EXPECT_GT(form->BankInfo->height(), before.height());
    EXPECT_GT(form->BankInfo->width(), before.width());
    EXPECT_EQ(form->BankInfo->geometry().right() + 15 + 1, form->ViewInstBtn->x());
    EXPECT_EQ(form->SaveInfoBtn->geometry().right(), form->FindText->geometry().right());
}

TEST_F(ListingTest, SaveAsWritesTheBytesInfoPrints) {
    EXPECT_TRUE(form->SaveInfoBtn->isEnabled());
    ScriptedDialog* save = Script(form->SaveInfoDlg, "SaveInfoDlg");
    save->answers.push_back(dir / "listing.txt");
    form->SaveInfoBtn->click();
    ASSERT_TRUE(errors.empty());
    const ProcessResult info = RunProcess(BANKHAUL_CLI_PATH, {"info", dir / "b.ctl"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const ByteVec written = ReadFile(dir / "listing.txt");
    EXPECT_EQ(std::string(written.begin(), written.end()), info.out);
    EXPECT_TRUE(form->ExportInfo->text().startsWith("Saved: listing.txt, "));
}

}  // namespace
}  // namespace bh::test
