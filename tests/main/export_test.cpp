// Export on the "Bank Info" tab: the bank View listed, as a SoundFont.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "common/error.h"
#include "common/file.h"
#include "export/sf2.h"
#include "main/window_fixture.h"
#include "support/builders.h"
#include "support/instrument_bank.h"
#include "support/sf2_reader.h"

namespace bh::test {
namespace {

class ExportTest : public WindowTest {
  protected:
    ExportTest() {
        auto dialog = std::make_unique<ScriptedDialog>("SaveSf2Dlg", journal);
        sf2 = dialog.get();
        form->SaveSf2Dlg = std::move(dialog);
        const InstrumentBank bank = BuildInstrumentBank();
        WriteFile(ctlPath, bank.ctl);
        WriteFile(tblPath, bank.tbl);
    }

    void ViewBank() {
        Choose(form->OpenCtlBtn, ctl, ctlPath);
        form->ViewInstBtn->click();
        journal.clear();
    }

    TempDir dir;
    std::string ctlPath = dir / "game.ctl";
    std::string tblPath = dir / "game.tbl";
    ScriptedDialog* sf2;
};

TEST_F(ExportTest, EnabledOnceViewHasListedABank) {
    EXPECT_FALSE(form->ExportInstBtn->isEnabled());
    Choose(form->OpenCtlBtn, ctl, ctlPath);
    EXPECT_FALSE(form->ExportInstBtn->isEnabled());
    form->ViewInstBtn->click();
    EXPECT_TRUE(form->ExportInstBtn->isEnabled());
    // Another control file: nothing is listed until View runs again.
    Choose(form->OpenCtlBtn, ctl, ctlPath);
    EXPECT_FALSE(form->ExportInstBtn->isEnabled());
    // A View that fails enables nothing.
    Choose(form->OpenCtlBtn, ctl, dir / "missing.ctl");
    form->ViewInstBtn->click();
    EXPECT_FALSE(form->ExportInstBtn->isEnabled());
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ExportTest, AsksForTheTableThenTheSoundFontAndWritesIt) {
    ViewBank();
    const std::string before = Snapshot(*form);
    tbl->answers = {tblPath};
    sf2->answers = {dir / "kit.sf2"};
    form->ExportInstBtn->click();
    EXPECT_EQ(journal, std::vector<std::string>({"OpenTblDlg:" + (dir / "game.tbl"),
                                                 "SaveSf2Dlg:" + (dir / "game.sf2")}));
    EXPECT_TRUE(errors.empty());
    const Sf2File f = ReadSf2(ReadFile(dir / "kit.sf2"));
    EXPECT_EQ(f.problems, std::vector<std::string>());
    EXPECT_EQ(f.presets.size(), 3u);
    EXPECT_EQ(Snapshot(*form), before);
}

// The note beside "Bank Information :": the counts in view, the name giving way to them, every
// line the CLI would print in the tooltip; gone once another file is chosen or listed.
TEST_F(ExportTest, SaysWhatItWroteAndWhatItLeftOut) {
    // What the CLI prints for the same bank, its preset lines and its skip lines.
    std::vector<std::string> presets;
    std::vector<std::string> skipped;
    ExportSoundFont(ctlPath, tblPath, dir / "cli.sf2", {},
                    {[&](const std::string& line) { presets.push_back(line); },
                     [&](const std::string& line) { skipped.push_back(line); }});
    ASSERT_EQ(presets.size(), 3u);
    ASSERT_EQ(skipped.size(), 2u);

    ViewBank();
    EXPECT_EQ(form->ExportInfo->text().toStdString(), "");
    for (const std::string name : {"kit.sf2", "the-whole-soundtrack-of-the-game-ripped.sf2"}) {
        SCOPED_TRACE(name);
        tbl->answers = {tblPath};
        sf2->answers = {dir / name};
        form->ExportInstBtn->click();
        EXPECT_TRUE(errors.empty());
        const QString text = form->ExportInfo->text();
        EXPECT_TRUE(text.startsWith("Written: ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(".sf2, 3 presets, 2 left out")) << text.toStdString();
        EXPECT_LE(form->ExportInfo->fontMetrics().horizontalAdvance(text),
                  form->ExportInfo->width());
        std::string expected = dir / name;
        for (const auto* lines : {&presets, &skipped}) {
            for (const std::string& line : *lines) expected += "\n" + line;
        }
        EXPECT_EQ(form->ExportInfo->toolTip().toStdString(), expected);
    }
    // The long name gave way to the counts.
    EXPECT_TRUE(form->ExportInfo->text().contains(QChar(0x2026)));

    form->ViewInstBtn->click();
    EXPECT_EQ(form->ExportInfo->text().toStdString(), "");
    tbl->answers = {tblPath};
    sf2->answers = {dir / "kit.sf2"};
    form->ExportInstBtn->click();
    EXPECT_EQ(form->ExportInfo->text().toStdString(), "Written: kit.sf2, 3 presets, 2 left out");
    // A cancel writes nothing and keeps the note of what was written.
    tbl->answers = {std::nullopt};
    form->ExportInstBtn->click();
    EXPECT_EQ(form->ExportInfo->text().toStdString(), "Written: kit.sf2, 3 presets, 2 left out");
    Choose(form->OpenCtlBtn, ctl, ctlPath);
    EXPECT_EQ(form->ExportInfo->text().toStdString(), "");
    EXPECT_EQ(form->ExportInfo->toolTip().toStdString(), "");
}

TEST_F(ExportTest, ACancelledDialogDoesNothing) {
    ViewBank();
    tbl->SetFileName(dir / "chosen.tbl");
    const std::string before = Snapshot(*form);
    tbl->answers = {std::nullopt};
    form->ExportInstBtn->click();
    EXPECT_EQ(journal, std::vector<std::string>({"OpenTblDlg:" + (dir / "game.tbl")}));
    // The "Sample Extractor" tab's dialog still offers its own last choice.
    EXPECT_EQ(tbl->FileName(), dir / "chosen.tbl");

    tbl->answers = {tblPath};
    sf2->answers = {std::nullopt};
    form->ExportInstBtn->click();
    EXPECT_FALSE(FileExists(dir / "game.sf2"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Snapshot(*form), before);
}

TEST_F(ExportTest, AnErrorGoesToTheErrorBox) {
    ViewBank();
    tbl->answers = {tblPath};
    sf2->answers = {dir / "earlier.sf2"};
    form->ExportInstBtn->click();
    tbl->answers = {dir / "missing.tbl"};
    sf2->answers = {dir / "kit.sf2"};
    form->ExportInstBtn->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (ErrorBox{"test_gui", "Datei nicht gefunden."}));
    EXPECT_FALSE(FileExists(dir / "kit.sf2"));
    EXPECT_TRUE(form->ExportInstBtn->isEnabled());
    // The earlier export's note is gone, so that it cannot pass for this one's.
    EXPECT_EQ(form->ExportInfo->text().toStdString(), "");
}

}  // namespace
}  // namespace bh::test
