#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>

#include <QListWidget>
#include <QPushButton>

#include "common/error.h"
#include "main/window_fixture.h"
#include "rom/search.h"
#include "support/builders.h"

namespace bh::test {
namespace {

// The test binary's own name, as the error box derives it.
const std::string kTitle = "test_gui";

ByteVec BankStretch() {
    BuiltBank bank = BuildBank(DemoBankSpec());
    ByteVec stretch = bank.Stretch();
    return stretch;
}

const std::vector<std::string> kTwoBanks = {
    "Found : $00001000  Ctl : $02D4  Tbl : $0000B1",
    "Found : $0001FBD1  Ctl : $02D4  Tbl : $0000B1",
};

void WriteTwoBankImage(const std::string& path, int mode) {
    WriteFile(path, BuildImage(200000, {{0x1000, BankStretch()}, {130001, BankStretch()}}, mode));
}

TEST_F(WindowTest, FileChoicesEnableTheNextStep) {
    TempDir dir;
    // None of these files exists: a file dialog takes any name, and only the command that
    // opens the file finds out.
    const std::string image = dir / "game.v64", ctlA = dir / "a.ctl", ctlB = dir / "b.ctl",
                      table = dir / "a.tbl";
    EXPECT_EQ(Buttons(*form), "Search=0 Rip=0 View=0 OpenTbl=0 Create=0 Export=0");

    form->SoundPos->addItem("stale");
    form->RipBtn->setEnabled(true);
    Choose(form->OpenRomBtn, rom, image);
    EXPECT_EQ(form->RomFile->text().toStdString(), image);
    EXPECT_EQ(Buttons(*form), "Search=1 Rip=0 View=0 OpenTbl=0 Create=0 Export=0");
    EXPECT_EQ(form->SoundPos->count(), 0);

    form->BankInfo->addItem("stale");
    Choose(form->OpenCtlBtn, ctl, ctlA);
    EXPECT_EQ(form->CtlFile->text().toStdString(), ctlA);
    EXPECT_EQ(Buttons(*form), "Search=1 Rip=0 View=1 OpenTbl=0 Create=0 Export=0");
    EXPECT_EQ(form->BankInfo->count(), 0);

    form->Status->addItem("stale");
    Choose(form->OpenCtlBtn2, ctl, ctlB);
    EXPECT_EQ(form->CtlFile2->text().toStdString(), ctlB);
    EXPECT_EQ(Buttons(*form), "Search=1 Rip=0 View=1 OpenTbl=1 Create=0 Export=0");
    EXPECT_EQ(form->Status->count(), 0);

    Choose(form->OpenTblBtn, tbl, table);
    EXPECT_EQ(form->TblFile->text().toStdString(), table);
    EXPECT_EQ(Buttons(*form), "Search=1 Rip=0 View=1 OpenTbl=1 Create=1 Export=0");

    // Another control file keeps the table path but asks for a table file again.
    Choose(form->OpenCtlBtn2, ctl, ctlA);
    EXPECT_EQ(form->CtlFile2->text().toStdString(), ctlA);
    EXPECT_EQ(form->TblFile->text().toStdString(), table);
    EXPECT_EQ(Buttons(*form), "Search=1 Rip=0 View=1 OpenTbl=1 Create=0 Export=0");
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, CancelledDialogsChangeNothing) {
    TempDir dir;
    const std::string image = dir / "game.v64";
    WriteTwoBankImage(image, 1);
    Choose(form->OpenRomBtn, rom, image);
    form->SearchBtn->click();
    form->SoundPos->item(1)->setSelected(true);
    Choose(form->OpenCtlBtn, ctl, dir / "a.ctl");
    form->BankInfo->addItem("shown before");
    Choose(form->OpenCtlBtn2, ctl, dir / "b.ctl");
    Choose(form->OpenTblBtn, tbl, dir / "b.tbl");
    form->MakeDir->setChecked(true);

    struct {
        QPushButton* button;
        ScriptedDialog* dialog;
    } cases[] = {{form->OpenRomBtn, rom},
                 {form->OpenCtlBtn, ctl},
                 {form->OpenCtlBtn2, ctl},
                 {form->OpenTblBtn, tbl}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        const std::string before = Snapshot(*form);
        c.dialog->answers.push_back(std::nullopt);
        c.button->click();
        EXPECT_EQ(Snapshot(*form), before);
        EXPECT_TRUE(c.dialog->answers.empty());
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, BothTabsOfferTheControlFileChosenOnTheOther) {
    TempDir dir;
    Choose(form->OpenCtlBtn, ctl, dir / "info.ctl");
    ctl->answers.push_back(std::nullopt);
    form->OpenCtlBtn2->click();
    Choose(form->OpenCtlBtn2, ctl, dir / "extract.ctl");
    ctl->answers.push_back(std::nullopt);
    form->OpenCtlBtn->click();
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "OpenCtlDlg:",
                           "OpenCtlDlg:" + dir / "info.ctl",
                           "OpenCtlDlg:" + dir / "info.ctl",
                           "OpenCtlDlg:" + dir / "extract.ctl",
                       }));
}

TEST_F(WindowTest, SearchListsBanksWithTheFirstLineCurrentAndNoneSelected) {
    TempDir dir;
    const std::string image = dir / "game.v64";
    WriteTwoBankImage(image, 3);
    Choose(form->OpenRomBtn, rom, image);
    form->SearchBtn->click();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ListLines(form->SoundPos), kTwoBanks);
    EXPECT_EQ(form->SoundPos->currentRow(), 0);
    EXPECT_TRUE(form->SoundPos->selectedItems().isEmpty());
    EXPECT_EQ(Buttons(*form), "Search=1 Rip=1 View=0 OpenTbl=0 Create=0 Export=0");
    EXPECT_EQ(form->session.ByteOrderMode, 3);

    // Choosing the image again, the same one, waits for the next Search.
    Choose(form->OpenRomBtn, rom, image);
    EXPECT_EQ(form->SoundPos->count(), 0);
    EXPECT_EQ(Buttons(*form), "Search=1 Rip=0 View=0 OpenTbl=0 Create=0 Export=0");
}

TEST_F(WindowTest, SearchWithoutBanksLeavesItsOneLineAndRipOff) {
    TempDir dir;
    const std::string image = dir / "game.v64";
    WriteTwoBankImage(image, 2);
    Choose(form->OpenRomBtn, rom, image);
    form->SearchBtn->click();
    ASSERT_TRUE(form->RipBtn->isEnabled());

    WriteFile(image, BuildImage(70000, {}, 2));
    form->SearchBtn->click();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ListLines(form->SoundPos), std::vector<std::string>{kNoBankFound});
    EXPECT_FALSE(form->RipBtn->isEnabled());
}

TEST_F(WindowTest, SearchThatFailsHalfWayKeepsItsLinesAndRipBtn) {
    TempDir dir;
    Choose(form->OpenRomBtn, rom, dir / "game.v64");
    form->core.SearchImage = [](Session&, const std::string&, const LineSink& addLine) -> int32_t {
        addLine(kTwoBanks[0]);
        throw IoError(io::kReadPastEof);
    };
    for (bool ripBefore : {false, true}) {
        SCOPED_TRACE(ripBefore);
        errors.clear();
        form->SoundPos->addItem("from the search before");
        form->RipBtn->setEnabled(ripBefore);
        form->SearchBtn->click();
        EXPECT_EQ(errors, (std::vector<ErrorBox>{{kTitle, "Lesen nach Dateiende (EOF)."}}));
        EXPECT_EQ(ListLines(form->SoundPos), std::vector<std::string>{kTwoBanks[0]});
        EXPECT_TRUE(form->SoundPos->selectedItems().isEmpty());
        EXPECT_EQ(form->RipBtn->isEnabled(), ripBefore);
    }
}

TEST_F(WindowTest, SearchErrorsFromTheImageReachTheErrorBox) {
    TempDir dir;
    WriteFile(dir / "short.v64", {0x80, 0x37});
    std::filesystem::create_directory(dir / "folder.v64");
    const struct {
        std::string image;
        std::string text;
    } cases[] = {
        {dir / "missing.v64", "Datei nicht gefunden."},
        {dir / "short.v64", "Lesen nach Dateiende (EOF)."},
        {dir / "folder.v64", "I/O-Fehler 21."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        errors.clear();
        Choose(form->OpenRomBtn, rom, c.image);
        form->SoundPos->addItem("from the search before");
        form->RipBtn->setEnabled(true);
        form->SearchBtn->click();
        EXPECT_EQ(errors, (std::vector<ErrorBox>{{kTitle, c.text}}));
        EXPECT_EQ(form->SoundPos->count(), 0);
        EXPECT_TRUE(form->RipBtn->isEnabled());
    }
}

TEST_F(WindowTest, EveryKindOfExceptionEndsInTheErrorBox) {
    TempDir dir;
    Choose(form->OpenCtlBtn, ctl, dir / "a.ctl");
    const struct {
        std::function<void()> raise;
        std::string text;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "Speicher reicht nicht aus."},
        {[] { throw std::length_error("vector::reserve"); }, "Speicher reicht nicht aus."},
        {[] { throw std::out_of_range("map::at"); }, "map::at."},
        {[] { throw 7; }, "Unbekannter Fehler."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        errors.clear();
        form->core.ListControlFile = [&](Session&, const std::string&, const LineSink& addLine) {
            addLine("BankFile BankFile");
            c.raise();
        };
        form->ViewInstBtn->click();
        EXPECT_EQ(errors, (std::vector<ErrorBox>{{kTitle, c.text}}));
        EXPECT_EQ(ListLines(form->BankInfo), std::vector<std::string>{"BankFile BankFile"});
    }
}

}  // namespace
}  // namespace bh::test
