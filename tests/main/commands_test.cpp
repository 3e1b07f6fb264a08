// Rip, View and Create through the window, over the real core and files built by the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "bank/listing.h"
#include "common/error.h"
#include "common/file.h"
#include "export/extract.h"
#include "main/window_fixture.h"
#include "rom/rip.h"
#include "support/builders.h"
#include "support/platform.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

const std::string kTitle = "test_gui";

class RipTest : public WindowTest {
  protected:
    // A searched image in mode 2 with the demo bank at two offsets, the second one unaligned.
    void SearchImage() {
        image = dir / "game.v64";
        bank = BuildBank(DemoBankSpec());
        ByteVec stretch = bank.Stretch();
        WriteFile(image, BuildImage(200000, {{0x1000, stretch}, {130001, stretch}}, 2));
        Choose(form->OpenRomBtn, rom, image);
        form->SearchBtn->click();
        ASSERT_EQ(form->SoundPos->count(), 2);
        journal.clear();
    }

    TempDir dir;
    std::string image;
    BuiltBank bank;
};

TEST_F(RipTest, NoSelectedLineShowsNoDialog) {
    SearchImage();
    const std::string before = Snapshot(*form);
    form->RipBtn->click();
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Snapshot(*form), before);
}

TEST_F(RipTest, SelectedLinesInOrderEachWithBothDialogs) {
    SearchImage();
    form->SoundPos->item(0)->setSelected(true);
    form->SoundPos->item(1)->setSelected(true);
    saveCtl->answers = {dir / "first.ctl", std::nullopt};
    saveTbl->answers = {dir / "first.tbl", dir / "second.tbl"};
    const std::string before = Snapshot(*form);
    form->RipBtn->click();

    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "SaveCtlDlg:" + dir / "game[00].ctl",
                           "SaveTblDlg:" + dir / "game[00].tbl",
                           "SaveCtlDlg:" + dir / "game[01].ctl",
                           "SaveTblDlg:" + dir / "game[01].tbl",
                       }));
    EXPECT_EQ(ReadFile(dir / "first.ctl"), bank.ctl);
    EXPECT_EQ(ReadFile(dir / "first.tbl"), bank.tbl);
    EXPECT_EQ(ReadFile(dir / "second.tbl"), bank.tbl);
    EXPECT_FALSE(FileExists(dir / "game[01].ctl"));
    EXPECT_EQ(Snapshot(*form), before);
}

// The Ripper tab's note: why nothing happened, or which files came out, kept up to an error.
TEST_F(RipTest, SaysWhyNothingWasWrittenOrWhatWas) {
    SearchImage();
    form->RipBtn->click();
    EXPECT_EQ(form->RipInfo->text().toStdString(), "Select the banks to rip first.");
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(errors.empty());

    form->SoundPos->item(1)->setSelected(true);
    saveCtl->answers = {dir / "b.ctl", std::nullopt};
    saveTbl->answers = {dir / "b.tbl", std::nullopt};
    form->RipBtn->click();
    EXPECT_EQ(form->RipInfo->text().toStdString(), "Written: b.ctl, b.tbl");
    EXPECT_EQ(form->RipInfo->toolTip().toStdString(), dir / "b.ctl" + "\n" + dir / "b.tbl");
    form->RipBtn->click();
    EXPECT_EQ(form->RipInfo->text().toStdString(), "No file written.");

    // The table stretch of the second bank is gone: its control file is written, then the
    // table copy fails, and the note names what was written.
    ByteVec bytes = ReadFile(image);
    bytes.resize(130001 + bank.ctl.size() + 1);
    WriteFile(image, bytes);
    saveCtl->answers = {dir / "c.ctl"};
    saveTbl->answers = {dir / "c.tbl"};
    form->RipBtn->click();
    EXPECT_EQ(errors, (std::vector<ErrorBox>{{kTitle, "Lesen nach Dateiende (EOF)."}}));
    EXPECT_EQ(form->RipInfo->text().toStdString(), "Written: c.ctl");

    // A new search starts afresh.
    WriteFile(image, BuildImage(200000, {{0x1000, bank.Stretch()}}, 2));
    form->SearchBtn->click();
    EXPECT_EQ(form->RipInfo->text().toStdString(), "");
}

TEST_F(RipTest, AnErrorEndsTheWholeRipAndKeepsWhatWasWritten) {
    SearchImage();
    // The second bank's control stretch now runs past the image's end.
    ByteVec bytes = ReadFile(image);
    bytes.resize(130001 + 100);
    WriteFile(image, bytes);
    form->SoundPos->item(0)->setSelected(true);
    form->SoundPos->item(1)->setSelected(true);
    saveCtl->answers = {dir / "first.ctl", dir / "second.ctl"};
    saveTbl->answers = {dir / "first.tbl"};
    form->RipBtn->click();

    EXPECT_EQ(errors, (std::vector<ErrorBox>{{kTitle, "Lesen nach Dateiende (EOF)."}}));
    EXPECT_EQ(journal.size(), 3u);  // no table dialog for the failed line
    EXPECT_EQ(ReadFile(dir / "first.ctl"), bank.ctl);
    EXPECT_EQ(ReadFile(dir / "first.tbl"), bank.tbl);
    EXPECT_FALSE(FileExists(dir / "second.ctl"));  // the failed copy leaves no part behind
}

// The save dialog offers any name, the image's own too: the copy refuses it before a byte is
// written, and the image stays whole.
TEST_F(RipTest, TheImageChosenAsAnOutputIsRefused) {
    SearchImage();
    const ByteVec stored = ReadFile(image);
    form->SoundPos->item(0)->setSelected(true);
    saveCtl->answers = {image};
    form->RipBtn->click();
    EXPECT_EQ(errors, (std::vector<ErrorBox>{{kTitle, "Ausgabedatei ist eine Eingabedatei."}}));
    EXPECT_EQ(ReadFile(image), stored);
    EXPECT_EQ(std::distance(fs::directory_iterator(FsPath(dir.path())), fs::directory_iterator()),
              1);
}

TEST_F(WindowTest, ViewListsTheControlFileAndAnotherChoiceClearsIt) {
    TempDir dir;
    const std::string path = dir / "bank.ctl";
    WriteFile(path, BuildBank(DemoBankSpec()).ctl);
    std::vector<std::string> expected;
    Session fresh;
    ListControlFile(fresh, path, [&](const std::string& line) { expected.push_back(line); });
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.front(), "BankFile BankFile");

    Choose(form->OpenCtlBtn, ctl, path);
    form->ViewInstBtn->click();
    form->ViewInstBtn->click();  // a second View lists afresh
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ListLines(form->BankInfo), expected);

    Choose(form->OpenCtlBtn, ctl, dir / "missing.ctl");
    EXPECT_EQ(form->BankInfo->count(), 0);
    form->ViewInstBtn->click();
    EXPECT_EQ(errors, (std::vector<ErrorBox>{{kTitle, "Datei nicht gefunden."}}));
    EXPECT_EQ(form->BankInfo->count(), 0);
}

TEST_F(WindowTest, CreateReadsItsOptionsFromTheTab) {
    TempDir dir;
    Choose(form->OpenCtlBtn2, ctl, dir / "bank.ctl");
    Choose(form->OpenTblBtn, tbl, dir / "bank.tbl");
    struct Call {
        std::string ctl, tbl;
        ExtractOptions options;
    };
    std::vector<Call> calls;
    form->core.ExtractSamples = [&](Session&, const std::string& c, const std::string& t,
                                    const ExtractOptions& o, const ExtractSinks&) {
        calls.push_back({c, t, o});
        return int32_t{0};
    };
    const struct {
        QRadioButton* choice;
        bool makeDirs, decode, drums;
        SampleFormat format;
    } cases[] = {
        {form->CreaWav, false, false, false, SampleFormat::Wav},
        {form->CreaAif, true, false, false, SampleFormat::Aifc},
        {form->CreaRaw, false, false, true, SampleFormat::Raw},
        {form->CreaWav, true, false, false, SampleFormat::Wav},
        {form->CreaWav, false, true, false, SampleFormat::Wav},
        {form->CreaWav, true, true, true, SampleFormat::Wav},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice->objectName().toStdString());
        calls.clear();
        c.choice->click();
        form->MakeDir->setChecked(c.makeDirs);
        form->Decode->setChecked(c.decode);
        form->Drums->setChecked(c.drums);
        form->Status->clear();
        const std::string before = Snapshot(*form);
        form->CreateSmpBtn->click();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].ctl, dir / "bank.ctl");
        EXPECT_EQ(calls[0].tbl, dir / "bank.tbl");
        EXPECT_EQ(calls[0].options.format, c.format);
        EXPECT_EQ(calls[0].options.makeDirs, c.makeDirs);
        EXPECT_EQ(calls[0].options.percussion, c.drums);
        EXPECT_EQ(calls[0].options.decode, c.decode);
        // The run's only trace in the window is its last Status line.
        ASSERT_EQ(form->Status->count(), 1);
        EXPECT_EQ(form->Status->item(0)->text().toStdString().rfind("0 files written to ", 0), 0u);
        form->Status->clear();
        EXPECT_EQ(Snapshot(*form), before);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, CreateWritesEverySoundAndChangesNoControl) {
    TempDir dir;
    CurrentDirGuard keepCwd;
    const BuiltBank bank = BuildBank(DemoBankSpec());
    WriteFile(dir / "game[00].ctl", bank.ctl);
    WriteFile(dir / "game[00].tbl", bank.tbl);
    Choose(form->OpenCtlBtn2, ctl, dir / "game[00].ctl");
    Choose(form->OpenTblBtn, tbl, dir / "game[00].tbl");
    form->CreaRaw->click();
    form->MakeDir->setChecked(true);
    const std::string before = Snapshot(*form);
    form->CreateSmpBtn->click();

    EXPECT_TRUE(errors.empty());
    // Status shows each file the run wrote, then how many and where; nothing else changed.
    std::vector<std::string> lines;
    for (const SoundPlace& s : bank.sounds) {
        lines.push_back(dir /
                        ("game[00]_Bank/Inst_" + std::to_string(s.instrument) + "/Sound_" +
                         std::to_string(s.instrument) + "_" + std::to_string(s.sound) + ".raw"));
    }
    lines.push_back("3 files written to " + dir / "game[00]_Bank");
    EXPECT_EQ(ListLines(form->Status), lines);
    form->Status->clear();
    EXPECT_EQ(Snapshot(*form), before);
    ASSERT_EQ(bank.sounds.size(), 3u);
    for (const SoundPlace& s : bank.sounds) {
        const std::string name =
            dir / ("game[00]_Bank/Inst_" + std::to_string(s.instrument) + "/Sound_" +
                   std::to_string(s.instrument) + "_" + std::to_string(s.sound) + ".raw");
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(name),
                  ByteVec(bank.tbl.begin() + s.base, bank.tbl.begin() + s.base + s.length));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "game[00]_Bank/Inst_2"));
}

// Descriptors open in this process, so that a test sees a failed command give back its files.
int OpenFiles() {
#ifdef __linux__
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
#else
    return 0;
#endif
}

// Each working command fails with its files open, then runs again over the same paths once
// they are mended: the error closed what the command held, and the window took the next click.
TEST_F(WindowTest, EveryCommandRunsAgainAfterItsError) {
    TempDir dir;
    CurrentDirGuard keepCwd;
    ChangeDir(dir.path());
    const BuiltBank bank = BuildBank(DemoBankSpec());
    ByteVec stretch = bank.Stretch();
    const ByteVec imageBytes = BuildImage(100000, {{0x2001, stretch}}, 2);
    const std::string image = dir / "game.v64", ctlPath = dir / "bank.ctl",
                      tblPath = dir / "bank.tbl";
    WriteFile(image, imageBytes);
    WriteFile(ctlPath, bank.ctl);
    WriteFile(tblPath, bank.tbl);
    Choose(form->OpenRomBtn, rom, image);
    Choose(form->OpenCtlBtn, ctl, ctlPath);
    Choose(form->OpenCtlBtn2, ctl, ctlPath);
    Choose(form->OpenTblBtn, tbl, tblPath);
    form->CreaRaw->click();

    struct Case {
        const char* name;
        QPushButton* button;
        std::function<void()> spoil;
        std::string error;
        std::function<void()> mend;
        std::function<void()> worked;
    };
    const Case cases[] = {
        {"Search", form->SearchBtn,
         [&] {
             WriteFile(image, {0x80, 0x37, 0x12});
         },
         "Lesen nach Dateiende (EOF).", [&] { WriteFile(image, imageBytes); },
         [&] {
             EXPECT_EQ(ListLines(form->SoundPos),
                       std::vector<std::string>{"Found : $00002001  Ctl : $02D4  Tbl : $0000B1"});
             EXPECT_TRUE(form->RipBtn->isEnabled());
         }},
        // A directory opens on Linux and fails at the first read, with the file held open.
        {"View", form->ViewInstBtn,
         [&] {
             std::filesystem::remove(ctlPath);
             std::filesystem::create_directory(ctlPath);
         },
         "I/O-Fehler 21.",
         [&] {
             std::filesystem::remove(ctlPath);
             WriteFile(ctlPath, bank.ctl);
         },
         [&] { EXPECT_GT(form->BankInfo->count(), 0); }},
        // The table file is cut short: the first sound past its end stops the run.
        {"Create", form->CreateSmpBtn,
         [&] { WriteFile(tblPath, ByteVec(bank.tbl.begin(), bank.tbl.begin() + 1)); },
         "Lesen nach Dateiende (EOF).", [&] { WriteFile(tblPath, bank.tbl); },
         [&] {
             for (const SoundPlace& s : bank.sounds) {
                 const std::string name = dir / ("Sound_" + std::to_string(s.instrument) + "_" +
                                                 std::to_string(s.sound) + ".raw");
                 EXPECT_EQ(ReadFile(name),
                           ByteVec(bank.tbl.begin() + s.base, bank.tbl.begin() + s.base + s.length))
                     << name;
             }
             EXPECT_EQ(ListLines(form->Status).back(),
                       std::to_string(bank.sounds.size()) + " files written to " + dir.path());
         }},
        // The image loses its table stretch after the search: the control file is written,
        // the table copy fails.
        {"Rip", form->RipBtn,
         [&] {
             form->SoundPos->item(0)->setSelected(true);
             saveCtl->answers = {dir / "r.ctl", dir / "r.ctl"};
             saveTbl->answers = {dir / "r.tbl", dir / "r.tbl"};
             WriteFile(image, ByteVec(imageBytes.begin(),
                                      imageBytes.begin() + 0x2001 + bank.ctl.size() + 1));
         },
         "Lesen nach Dateiende (EOF).", [&] { WriteFile(image, imageBytes); },
         [&] {
             EXPECT_EQ(ReadFile(dir / "r.ctl"), bank.ctl);
             EXPECT_EQ(ReadFile(dir / "r.tbl"), bank.tbl);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const int openBefore = OpenFiles();
        errors.clear();
        c.button->click();
        EXPECT_EQ(errors, (std::vector<ErrorBox>{{kTitle, c.error}}));
        EXPECT_EQ(OpenFiles(), openBefore);

        errors.clear();
        c.mend();
        c.button->click();
        EXPECT_TRUE(errors.empty());
        c.worked();
    }
}

}  // namespace
}  // namespace bh::test
