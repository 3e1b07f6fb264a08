// What the window tells its user: the Status lines of a run, Decode and Drums, Rip's note, and
// the files named on the command line.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>

#include "main/browser/sound_browser.h"

#include "common/file.h"
#include "main/window_fixture.h"
#include "support/decode_bank.h"
#include "support/sound_bank.h"

namespace bh::test {
namespace {

const std::string kTitle = "test_gui";

// The sound bank chosen on "Sample Extractor", with the current directory a fresh folder, as
// the dialogs leave it after the table file was chosen there.
class StatusTest : public WindowTest {
  protected:
    void SetUp() override {
        ChangeDir(dir.path());
        sounds = BuildSoundBank();
        WriteFile(dir / "b.ctl", sounds.bank.ctl);
        WriteFile(dir / "b.tbl", sounds.bank.tbl);
        Choose(form->OpenCtlBtn2, ctl, dir / "b.ctl");
        Choose(form->OpenTblBtn, tbl, dir / "b.tbl");
    }

    TempDir dir;
    CurrentDirGuard keepCwd;
    SoundBank sounds;
};

TEST_F(StatusTest, ShowsTheLinesOfAPlainAndOfADecodedRun) {
    form->CreateSmpBtn->click();
    EXPECT_EQ(ListLines(form->Status),
              (std::vector<std::string>{"Sound_1_1.wav", "Sound_1_2.wav", "Sound_2_1.wav",
                                        "3 files written to " + dir.path()}));

    // Decoded, with the drums: the sound of an unknown kind is passed over with its reason,
    // and the percussion sound shared with slot 1 is written under both names.
    form->Decode->click();
    form->Drums->click();
    form->CreateSmpBtn->click();
    EXPECT_EQ(ListLines(form->Status),
              (std::vector<std::string>{"Sound_1_1.wav", "Sound_1_2: unknown sample type 7",
                                        "Sound_2_1.wav", "Sound_P_1.wav", "Sound_P_2.wav",
                                        "4 files written to " + dir.path()}));
    EXPECT_TRUE(errors.empty());
    const ByteVec looped = PcmWavFile(8000, sounds.looped, WavLoop{16, 48, 0, 60});
    EXPECT_EQ(ReadFile(dir / "Sound_1_1.wav"), looped);
    EXPECT_EQ(ReadFile(dir / "Sound_P_2.wav"), looped);
    EXPECT_EQ(ReadFile(dir / "Sound_P_1.wav"), PcmWavFile(8000, sounds.drum));

    // Choosing the control file again empties the list, as it always did.
    Choose(form->OpenCtlBtn2, ctl, dir / "b.ctl");
    EXPECT_EQ(form->Status->count(), 0);
}

TEST_F(StatusTest, KeepsTheLinesAddedWhenTheRunFails) {
    // The table ends inside the second sound.
    const ByteVec& tblBytes = sounds.bank.tbl;
    WriteFile(dir / "b.tbl",
              ByteVec(tblBytes.begin(), tblBytes.begin() + sounds.bank.waveBase[1] + 1));
    form->Status->addItem("from before");
    form->CreateSmpBtn->click();
    EXPECT_EQ(errors, (std::vector<ErrorBox>{{kTitle, "Lesen nach Dateiende (EOF)."}}));
    EXPECT_EQ(ListLines(form->Status), std::vector<std::string>{"Sound_1_1.wav"});
}

TEST_F(WindowTest, DecodeWritesWavOnlyAndGivesTheFormatBack) {
    EXPECT_FALSE(form->Decode->isChecked());
    EXPECT_FALSE(form->Drums->isChecked());
    form->CreaRaw->click();
    form->Decode->click();
    EXPECT_TRUE(form->CreaWav->isChecked());
    EXPECT_TRUE(form->CreaWav->isEnabled());
    EXPECT_FALSE(form->CreaAif->isEnabled());
    EXPECT_FALSE(form->CreaRaw->isEnabled());
    // Drums has nothing to do with the format.
    form->Drums->click();
    EXPECT_TRUE(form->Drums->isChecked());
    form->Decode->click();
    EXPECT_TRUE(form->CreaRaw->isChecked());
    EXPECT_TRUE(form->CreaAif->isEnabled());
    EXPECT_TRUE(form->CreaRaw->isEnabled());
}

TEST_F(WindowTest, OpensTheFilesNamedOnTheCommandLine) {
    CurrentDirGuard keepCwd;
    TempDir dir;
    ChangeDir(dir.path());
    const std::string fresh = Snapshot(*form);
    struct Case {
        std::vector<std::string> args;
        std::string problem;
        int tab;
        std::string rom, ctl, tbl, buttons;
    } cases[] = {
        {{}, "", 0, "", "", "", "Search=0 Rip=0 View=0 OpenTbl=0 Create=0 Export=0"},
        // Relative names are taken from where the program started.
        {{"game.z64"},
         "",
         1,
         dir / "game.z64",
         "",
         "",
         "Search=1 Rip=0 View=0 OpenTbl=0 Create=0 Export=0"},
        {{dir / "b.CTL"},
         "",
         2,
         "",
         dir / "b.CTL",
         "",
         "Search=0 Rip=0 View=1 OpenTbl=1 Create=0 Export=0"},
        {{"b.ctl", "b.tbl"},
         "",
         3,
         "",
         dir / "b.ctl",
         dir / "b.tbl",
         "Search=0 Rip=0 View=1 OpenTbl=1 Create=1 Export=0"},
        {{"game.v64", "b.tbl"},
         "bankhaul opens a ROM image, or a control file and its table file",
         0,
         "",
         "",
         "",
         "Search=0 Rip=0 View=0 OpenTbl=0 Create=0 Export=0"},
        {{"b.ctl", "b.tbl", "c.tbl"},
         "bankhaul opens a ROM image, or a control file and its table file",
         0,
         "",
         "",
         "",
         "Search=0 Rip=0 View=0 OpenTbl=0 Create=0 Export=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        form = std::make_unique<TMainF>();
        EXPECT_EQ(form->OpenFromCommandLine(c.args), c.problem);
        EXPECT_EQ(form->PageControl1->currentIndex(), c.tab);
        EXPECT_EQ(form->RomFile->text().toStdString(), c.rom);
        EXPECT_EQ(form->CtlFile->text().toStdString(), c.ctl);
        EXPECT_EQ(form->CtlFile2->text().toStdString(), c.ctl);
        EXPECT_EQ(form->TblFile->text().toStdString(), c.tbl);
        EXPECT_EQ(Buttons(*form), c.buttons);
        if (!c.problem.empty() || c.args.empty()) {
            EXPECT_EQ(Snapshot(*form), fresh);
        }
        // The dialogs offer the files given, as after a choice.
        if (!c.rom.empty()) {
            EXPECT_EQ(form->OpenRomDlg->FileName(), c.rom);
        }
        if (!c.ctl.empty()) {
            EXPECT_EQ(form->OpenCtlDlg->FileName(), c.ctl);
        }
        if (!c.tbl.empty()) {
            EXPECT_EQ(form->OpenTblDlg->FileName(), c.tbl);
            // The Sounds tab tried the pair too, and says why it could not open it.
            EXPECT_EQ(form->Sounds->SoundNote->text().toStdString(),
                      "Could not open " + c.ctl + ": Datei nicht gefunden.");
        }
    }
}

// Drags files over the window and lets go of them there, as a file manager does; whether the
// window took the drag as it entered, and whether it took the drop.
std::pair<bool, bool> DropOn(QWidget* window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

QUrl File(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

TEST_F(WindowTest, FilesDroppedOnTheWindowOpenAsTheCommandLineOpensThem) {
    TempDir dir;
    const SoundBank bank = BuildSoundBank();
    WriteFile(dir / "b.ctl", bank.bank.ctl);
    WriteFile(dir / "b.tbl", bank.bank.tbl);
    const std::string image = dir / "game.z64";
    WriteFile(image, {0x80, 0x37, 0x12, 0x40});

    // The pair, table first as a file manager may hand it over, dropped on "Sounds": it opens
    // there and on the other tabs, and "Sounds" stays in front.
    form->PageControl1->setCurrentIndex(4);
    EXPECT_EQ(DropOn(form.get(), {File(dir / "b.tbl"), File(dir / "b.ctl")}),
              std::pair(true, true));
    EXPECT_EQ(form->PageControl1->currentIndex(), 4);
    EXPECT_EQ(form->Sounds->SoundNote->text().toStdString(), "1 bank, 5 sounds");
    EXPECT_EQ(form->CtlFile->text().toStdString(), dir / "b.ctl");
    EXPECT_EQ(form->CtlFile2->text().toStdString(), dir / "b.ctl");
    EXPECT_EQ(form->TblFile->text().toStdString(), dir / "b.tbl");
    EXPECT_TRUE(form->CreateSmpBtn->isEnabled());

    // An image opens on "Lib Ripper" and on "Sounds", where it was dropped and which stays.
    EXPECT_EQ(DropOn(form.get(), {File(image)}), std::pair(true, true));
    EXPECT_EQ(form->PageControl1->currentIndex(), 4);
    EXPECT_EQ(form->RomFile->text().toStdString(), image);
    EXPECT_TRUE(form->SearchBtn->isEnabled());

    // What the window cannot open it refuses as it enters, and nothing changes.
    const std::string before = Snapshot(*form);
    const QList<QUrl> refused[] = {
        {File(image), File(image)},
        {File(dir.path())},
        {QUrl("https://example.invalid/game.z64")},
        {File(dir / "b.ctl"), File(dir / "b.tbl"), File(image)},
    };
    for (const QList<QUrl>& urls : refused) {
        SCOPED_TRACE(urls.first().toString().toStdString());
        EXPECT_EQ(DropOn(form.get(), urls), std::pair(false, false));
    }
    EXPECT_EQ(Snapshot(*form), before);
    EXPECT_EQ(form->PageControl1->currentIndex(), 4);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace bh::test
