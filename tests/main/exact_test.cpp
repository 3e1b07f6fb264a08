// The "Exact" check box of the "Lib Ripper" tab: checked when the window starts, Search lists
// exact lines and Rip writes the files the image was built from; unchecked the tab is as it
// always was.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "main/window_fixture.h"
#include "rom/exact.h"
#include "support/bank_compiler.h"

namespace bh::test {
namespace {

TEST_F(WindowTest, ExactCheckBoxSitsInFreeSpaceChecked) {
    form = std::make_unique<TMainF>();
    auto* box = form->findChild<QCheckBox*>("ExactRip");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, form->ExactRip);
    EXPECT_EQ(box->parentWidget(), form->TabSheet2);
    EXPECT_EQ(box->geometry(), QRect(312, 184, 57, 17));
    EXPECT_EQ(box->text().toStdString(), "Exact");
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    // What either choice gives.
    EXPECT_TRUE(box->toolTip().startsWith("Checked: "));
    EXPECT_TRUE(box->toolTip().contains("Unchecked: the fixed measure"));
    for (QWidget* other :
         {static_cast<QWidget*>(form->RomFile), static_cast<QWidget*>(form->SoundPos),
          static_cast<QWidget*>(form->OpenRomBtn), static_cast<QWidget*>(form->RipBtn),
          static_cast<QWidget*>(form->SearchBtn)}) {
        EXPECT_FALSE(box->geometry().intersects(other->geometry()))
            << other->objectName().toStdString();
    }
}

TEST_F(WindowTest, ExactSearchAndRipFollowTheLocatedTable) {
    TempDir dir;
    const CompiledBank bank = CompileBank(SimplePlan({.instruments = 3, .percussion = true}));
    RomLayout layout;
    const PlacedBank at = layout.AddBank(bank, TablePlace::Before);
    const std::string image = dir / "game.v64";
    WriteFile(image, layout.Build(0, 2));
    Choose(form->OpenRomBtn, rom, image);

    form->ExactRip->setChecked(true);
    form->SearchBtn->click();
    ExactBank expected;
    expected.offset = at.ctl;
    expected.extent = {static_cast<int64_t>(bank.ctl.size()),
                       static_cast<int64_t>(bank.tbl.size())};
    expected.table = {at.tbl, TableEvidence::Proven};
    EXPECT_EQ(ListLines(form->SoundPos), std::vector<std::string>{ExactBankLine(expected)});
    // The line runs past the list's width: its tooltip shows it whole.
    form->show();
    EXPECT_EQ(LineToolTip(form->SoundPos, 0), ListLines(form->SoundPos)[0]);
    EXPECT_EQ(Buttons(*form), "Search=1 Rip=1 View=0 OpenTbl=0 Create=0 Export=0");

    form->SoundPos->item(0)->setSelected(true);
    saveCtl->answers.push_back(dir / "bank.ctl");
    saveTbl->answers.push_back(dir / "bank.tbl");
    form->RipBtn->click();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ReadFile(dir / "bank.ctl"), bank.ctl);
    EXPECT_EQ(ReadFile(dir / "bank.tbl"), bank.tbl);

    // Unchecked, Search lists the lines it always did.
    form->ExactRip->setChecked(false);
    form->SearchBtn->click();
    ASSERT_EQ(form->SoundPos->count(), 1);
    EXPECT_EQ(form->SoundPos->item(0)->text().toStdString().find("Table at"), std::string::npos);
}

}  // namespace
}  // namespace bh::test
