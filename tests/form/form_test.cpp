// The four working tabs without a toolkit: what each event does to the controls' state, which
// dialogs it shows, and what it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <new>
#include <set>

#include "bank/listing.h"
#include "common/error.h"
#include "common/file.h"
#include "common/path.h"
#include "form/form_fixture_local.h"
#include "rom/rip.h"
#include "rom/search.h"
#include "support/bank_compiler.h"
#include "support/platform.h"
#include "support/sound_bank.h"

namespace bh::test {
namespace {

ByteVec BankStretch() {
    return BuildBank(DemoBankSpec()).Stretch();
}

const std::vector<std::string> kTwoBanks = {
    "Found : $00001000  Ctl : $02D4  Tbl : $0000B1",
    "Found : $0001FBD1  Ctl : $02D4  Tbl : $0000B1",
};

void WriteTwoBankImage(const std::string& path, int mode) {
    WriteFile(path, BuildImage(200000, {{0x1000, BankStretch()}, {130001, BankStretch()}}, mode));
}

bool Overlap(const ControlPlace& a, const ControlPlace& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

TEST_F(FormTest, StartsAsTheWindowDoes) {
    EXPECT_EQ(Buttons(), "Search=0 Rip=0 RipFolder=0 View=0 OpenTbl=0 Create=0 Export=0");
    EXPECT_TRUE(form.OpenRomBtn.enabled && form.OpenCtlBtn.enabled && form.OpenCtlBtn2.enabled);
    // Exact by default; its tooltip says what either choice gives.
    EXPECT_TRUE(form.ExactRip.checked);
    EXPECT_NE(form.ExactRip.toolTip.find("Checked:"), std::string::npos);
    EXPECT_NE(form.ExactRip.toolTip.find("Unchecked: the fixed measure"), std::string::npos);
    EXPECT_TRUE(form.CreaWav.checked);
    EXPECT_FALSE(form.CreaAif.checked || form.CreaRaw.checked || form.MakeDir.checked);
    for (Control list : {Control::SoundPos, Control::BankInfo, Control::Status}) {
        EXPECT_TRUE(form.List(list)->lines.empty());
    }
    for (Control edit : {Control::RomFile, Control::CtlFile, Control::CtlFile2, Control::TblFile,
                         Control::OutFolder}) {
        EXPECT_FALSE(form.Edit(edit)->enabled);
    }
    // Create writes into the current folder, as it always did, until told otherwise.
    EXPECT_EQ(form.OutFolder.text, CurrentDir());
    EXPECT_EQ(form.currentTab, 0);
    EXPECT_EQ(form.SearchBtn.text, "Search");
}

// The controls added beside the old ones take free room: each lies inside its tab and clear of
// every other control there.
TEST(FormPlaces, EveryControlHasItsNameAndTheNewOnesTakeFreeRoom) {
    std::set<std::string> names;
    for (const ControlPlace& place : ControlPlaces()) {
        EXPECT_TRUE(names.insert(place.name).second) << place.name;
    }
    const ControlPlace* added[] = {&PlaceOf(Control::RipFolderBtn), &PlaceOf(Control::OutFolder),
                                   &PlaceOf(Control::OutFolderBtn), &PlaceOf(Control::FindText),
                                   &PlaceOf(Control::SaveInfoBtn)};
    for (const ControlPlace* place : added) {
        SCOPED_TRACE(place->name);
        // The page is the tab control less its tabs and frame.
        EXPECT_LE(place->left + place->width, kTabsWidth - 6);
        for (const ControlPlace& other : ControlPlaces()) {
            if (&other == place || other.tab != place->tab || other.width == 0) continue;
            EXPECT_FALSE(Overlap(*place, other)) << other.name;
        }
    }
    EXPECT_EQ(PlaceOf(Control::RipBtn).left, 312);
    EXPECT_EQ(PlaceOf(Control::Status).top, 112);
}

// At the default client size (or a smaller one) every place is the table's; a grown window
// stretches the lists, the paths and the notes and moves the right-hand column with the edge.
TEST(FormPlaces, TheListsGrowWithTheWindowAndTheButtonsKeepToItsRightEdge) {
    for (const ControlPlace& place : ControlPlaces()) {
        SCOPED_TRACE(place.name);
        const PlaceRect table{place.left, place.top, place.width, place.height};
        EXPECT_EQ(PlaceAt(place, kClientWidth, kClientHeight), table);
        EXPECT_EQ(PlaceAt(place, 100, 50), table);
    }
    const int dx = 405, dy = 327;  // a client of 800 x 600
    struct Case {
        Control control;
        int left, top, width, height;
    } cases[] = {
        {Control::PageControl1, 0, 0, 393 + dx, 273 + dy},
        {Control::SoundPos, 8, 72, 289 + dx, 161 + dy},
        {Control::BankInfo, 8, 72, 289 + dx, 161 + dy},
        {Control::Status, 8, 112, 225 + dx, 121 + dy},
        {Control::RomFile, 8, 24, 289 + dx, 21},
        {Control::OutFolder, 48, 89, 161 + dx, 21},
        {Control::RipInfo, 88, 56, 209 + dx, 0},
        {Control::OpenRomBtn, 312 + dx, 24, 59, 25},
        {Control::RipFolderBtn, 304 + dx, 208, 81, 25},
        {Control::ExportInstBtn, 312 + dx, 152, 57, 25},
        {Control::CreaRaw, 248 + dx, 168, 113, 17},
        {Control::OutFolderBtn, 211 + dx, 88, 22, 23},
        {Control::Label6, 8, 56, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PlaceOf(c.control).name);
        EXPECT_EQ(PlaceAt(PlaceOf(c.control), 800, 600),
                  (PlaceRect{c.left, c.top, c.width, c.height}));
    }
    // Nothing of a fixed tab runs into another control or off its page as the window grows.
    for (int width : {kClientWidth, 640, 1920}) {
        for (int height : {kClientHeight, 480, 1080}) {
            const PlaceRect tabs = PlaceAt(PlaceOf(Control::PageControl1), width, height);
            for (const ControlPlace& a : ControlPlaces()) {
                if (a.tab < 1 || a.tab > 3 || a.width == 0 || a.height == 0) continue;
                const PlaceRect ra = PlaceAt(a, width, height);
                EXPECT_LE(ra.left + ra.width, tabs.width - 6) << a.name;
                EXPECT_LE(ra.top + ra.height, tabs.height - 26) << a.name;
                for (const ControlPlace& b : ControlPlaces()) {
                    if (&b == &a || b.tab != a.tab || b.width == 0 || b.height == 0) continue;
                    const PlaceRect rb = PlaceAt(b, width, height);
                    const bool overlap = ra.left < rb.left + rb.width &&
                                         rb.left < ra.left + ra.width &&
                                         ra.top < rb.top + rb.height && rb.top < ra.top + ra.height;
                    // Only pairs that overlap in the table itself may overlap grown.
                    if (!Overlap(a, b)) {
                        EXPECT_FALSE(overlap) << a.name << " " << b.name;
                    }
                }
            }
        }
    }
}

// The size kept at the end of one run is the next run's; nothing kept, or something that is
// no size, gives the default, and a size below the default is raised to it.
TEST_F(FormTest, TheWindowSizeIsKeptForTheNextRunAndABadOneIsTheDefault) {
    EXPECT_EQ(form.StoredWindowSize(), WindowSize{});
    form.StoreWindowSize({800, 600, false});
    EXPECT_EQ(ui.settings["window/size"], "800x600");
    EXPECT_EQ(form.StoredWindowSize(), (WindowSize{800, 600, false}));
    form.StoreWindowSize({1024, 700, true});
    EXPECT_EQ(form.StoredWindowSize(), (WindowSize{1024, 700, true}));

    const struct {
        const char* stored;
        WindowSize size;
    } cases[] = {
        {"", {}},
        {"800", {}},
        {"800x", {}},
        {"x600", {}},
        {"800x600x2", {}},
        {"-800x600", {}},
        {"+800x600", {}},
        {" 800x600", {}},
        {"800x600 huge", {}},
        {"99999999999999999999x600", {}},
        {"16385x600", {}},
        {"800x600\n", {}},
        {"\xff\xfe", {}},
        {"10x10", {}},
        {"10x10 maximised", {kClientWidth, kClientHeight, true}},
        {"1000x20", {1000, kClientHeight, false}},
        {"16384x16384", {16384, 16384, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ui.settings["window/size"] = c.stored;
        EXPECT_EQ(form.StoredWindowSize(), c.size);
    }
    // Never stored smaller than the window can be.
    form.StoreWindowSize({0, -5, false});
    EXPECT_EQ(ui.settings["window/size"], "395x273");
}

TEST_F(FormTest, FileChoicesEnableTheNextStepAndCancelsChangeNothing) {
    TempDir dir;
    struct Step {
        Control button;
        ScriptedDialog* dialog;
        std::string buttons;
    } steps[] = {
        {Control::OpenRomBtn, rom, "Search=1 Rip=0 RipFolder=0 View=0 OpenTbl=0 Create=0 Export=0"},
        {Control::OpenCtlBtn, ctl, "Search=1 Rip=0 RipFolder=0 View=1 OpenTbl=0 Create=0 Export=0"},
        {Control::OpenCtlBtn2, ctl,
         "Search=1 Rip=0 RipFolder=0 View=1 OpenTbl=1 Create=0 Export=0"},
        {Control::OpenTblBtn, tbl, "Search=1 Rip=0 RipFolder=0 View=1 OpenTbl=1 Create=1 Export=0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(PlaceOf(step.button).name);
        // A cancel first: nothing moves.
        step.dialog->answers.push_back(std::nullopt);
        const std::string before = Buttons();
        form.Click(step.button);
        EXPECT_EQ(Buttons(), before);
        Choose(step.button, step.dialog, dir / "x");
        EXPECT_EQ(Buttons(), step.buttons);
    }
    EXPECT_EQ(form.RomFile.text, dir / "x");
    EXPECT_EQ(form.CtlFile.text, dir / "x");
    EXPECT_EQ(form.CtlFile2.text, dir / "x");
    EXPECT_TRUE(ui.errors.empty());
    // The view heard of every edit that changed.
    for (Control edit : {Control::RomFile, Control::CtlFile, Control::CtlFile2, Control::TblFile}) {
        EXPECT_GE(view.changed[edit], 1) << PlaceOf(edit).name;
    }
}

TEST_F(FormTest, DecodeWritesWavOnlyAndGivesTheFormatBack) {
    form.SetChecked(Control::CreaRaw, true);
    EXPECT_TRUE(form.CreaRaw.checked);
    EXPECT_FALSE(form.CreaWav.checked);
    form.SetChecked(Control::Decode, true);
    EXPECT_TRUE(form.CreaWav.checked);
    EXPECT_FALSE(form.CreaRaw.checked);
    EXPECT_FALSE(form.CreaAif.enabled || form.CreaRaw.enabled);
    form.SetChecked(Control::Decode, false);
    EXPECT_TRUE(form.CreaRaw.checked);
    EXPECT_FALSE(form.CreaWav.checked);
    EXPECT_TRUE(form.CreaAif.enabled && form.CreaRaw.enabled);
}

class SearchTest : public FormTest {
  protected:
    SearchTest() {
        image = dir / "game.v64";
        WriteTwoBankImage(image, 2);
        Choose(Control::OpenRomBtn, rom, image);
        ui.journal.clear();
    }
    void SearchFixed() {
        form.SetChecked(Control::ExactRip, false);
        form.Click(Control::SearchBtn);
        ASSERT_EQ(form.SoundPos.lines, kTwoBanks);
    }

    TempDir dir;
    std::string image;
};

TEST_F(SearchTest, AddsEachLineOnceWithTheFirstCurrentAndNoneSelected) {
    view.Reset();
    SearchFixed();
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(view.added[Control::SoundPos], 2);
    EXPECT_EQ(view.outOfOrder, 0);
    EXPECT_EQ(form.SoundPos.current, 0);
    EXPECT_EQ(form.SoundPos.selected, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(Buttons(), "Search=1 Rip=1 RipFolder=1 View=0 OpenTbl=0 Create=0 Export=0");
    EXPECT_EQ(form.SearchBtn.text, "Search");
    // The fixed lines fit the list: no tooltip.
    EXPECT_EQ(form.LineToolTip(Control::SoundPos, 0), "");
}

// However many lines come, each costs the view one line added, and the list is never shown
// anew while they come; the face gets its turn after each to stay responsive.
TEST_F(SearchTest, AFloodOfLinesIsAddedLineByLine) {
    constexpr int kLines = 50000;
    form.core.FindBanksExact = [](const std::string&, const FoundBankSink& found, int32_t*) {
        for (int i = 0; i < kLines; ++i) {
            FoundBank bank;
            bank.Offset = i * 16;
            bank.CtlLength = 0x2D4;
            bank.TblLength = 0xB1;
            bank.TableAt = 0;
            bank.TableAssumed = true;
            bank.TableReason = "No loop proves it; taken to follow the control data.";
            found(bank);
        }
        return kLines;
    };
    view.Reset();
    form.Click(Control::SearchBtn);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(form.SoundPos.lines.size(), static_cast<std::size_t>(kLines));
    EXPECT_EQ(view.added[Control::SoundPos], kLines);
    EXPECT_EQ(view.outOfOrder, 0);
    // Cleared at the start, the first line made current at the end.
    EXPECT_EQ(view.changed[Control::SoundPos], 2);
    EXPECT_LE(view.changed[Control::RipInfo], kLines / 256 + 3);
    EXPECT_EQ(ui.responsive, kLines);
    // An assumed line's tooltip says why.
    const std::string tip = form.LineToolTip(Control::SoundPos, 123);
    EXPECT_EQ(tip.rfind(form.SoundPos.lines[123] +
                            "\nNo loop proves it; taken to follow the control data.\n",
                        0),
              0u);
}

TEST_F(SearchTest, StopEndsTheSearchAndKeepsItsLines) {
    form.core.FindBanksExact = [](const std::string&, const FoundBankSink& found, int32_t*) {
        for (int i = 0; i < 100000; ++i) found(ReadFoundBankLine(kTwoBanks[0]));
        return 100000;
    };
    ui.duringWork = [this] {
        if (ui.responsive == 10) {
            EXPECT_EQ(form.SearchBtn.text, "Stop");
            EXPECT_TRUE(form.Searching());
            // Nothing else is taken while the search runs: no dialog, no other measure.
            form.Click(Control::OpenRomBtn);
            form.Click(Control::RipBtn);
            form.SetChecked(Control::ExactRip, false);
        }
        if (ui.responsive == 1000) form.Click(Control::SearchBtn);
    };
    form.Click(Control::SearchBtn);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(ui.journal.empty());
    EXPECT_TRUE(form.ExactRip.checked);
    EXPECT_EQ(form.SoundPos.lines.size(), 1000u);
    EXPECT_EQ(form.RipInfo.Text(), "Stopped: 1000 banks found before it");
    EXPECT_EQ(form.SearchBtn.text, "Search");
    EXPECT_FALSE(form.Searching());
    EXPECT_TRUE(form.RipBtn.enabled);
}

TEST_F(SearchTest, AFailedSearchKeepsItsLinesAndRipAsItWas) {
    form.core.FindBanksExact = [](const std::string&, const FoundBankSink& found,
                                  int32_t*) -> int32_t {
        found(ReadFoundBankLine(kTwoBanks[0]));
        throw IoError(io::kReadPastEof);
    };
    form.Click(Control::SearchBtn);
    EXPECT_EQ(ui.errors, (std::vector<ErrorBox>{{kTitle, "Lesen nach Dateiende (EOF)."}}));
    EXPECT_EQ(form.SoundPos.lines, std::vector<std::string>{kTwoBanks[0]});
    EXPECT_FALSE(form.RipBtn.enabled);
    EXPECT_EQ(form.SearchBtn.text, "Search");
    EXPECT_EQ(form.RipInfo.Text(), "");
}

// The table's dialog opens where the control file went; a pair with one file cancelled says
// which file was not written.
TEST_F(SearchTest, RipPutsTheTableBesideItsControlFileAndNamesWhatItLeftOut) {
    SearchFixed();
    const BuiltBank bank = BuildBank(DemoBankSpec());
    TempDir other;
    Select({0, 1});
    saveCtl->answers = {other / "a.ctl", std::nullopt};
    saveTbl->answers = {std::nullopt, dir / "b.tbl"};
    form.Click(Control::RipBtn);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ui.journal, (std::vector<std::string>{
                              "SaveCtlDlg:" + dir / "game[00].ctl",
                              "SaveTblDlg:" + IntoFolder(other.path(), "game[00].tbl"),
                              "SaveCtlDlg:" + dir / "game[01].ctl",
                              "SaveTblDlg:" + dir / "game[01].tbl",
                          }));
    EXPECT_EQ(ReadFile(other / "a.ctl"), bank.ctl);
    EXPECT_EQ(ReadFile(dir / "b.tbl"), bank.tbl);
    EXPECT_EQ(form.RipInfo.Text(),
              "Written: a.ctl, b.tbl; not written: game[00].tbl, game[01].ctl");
    // The names written give way first; what is missing stays in view.
    EXPECT_EQ(form.RipInfo.tail, "; not written: game[00].tbl, game[01].ctl");
    EXPECT_EQ(form.RipInfo.toolTip, other / "a.ctl" + "\n" + dir / "b.tbl" + "\nNot written: " +
                                        IntoFolder(other.path(), "game[00].tbl") + "\n" +
                                        dir / "game[01].ctl");

    // Both of a pair cancelled: that bank was passed over, as before.
    Select({0});
    saveCtl->answers = {std::nullopt};
    saveTbl->answers = {std::nullopt};
    form.Click(Control::RipBtn);
    EXPECT_EQ(form.RipInfo.Text(), "No file written.");
}

TEST_F(SearchTest, RipToFolderWritesEverySelectedBankAndAsksBeforeReplacing) {
    SearchFixed();
    const BuiltBank bank = BuildBank(DemoBankSpec());
    form.Click(Control::RipFolderBtn);
    EXPECT_EQ(form.RipInfo.Text(), "Select the banks to rip first.");
    EXPECT_TRUE(ui.journal.empty());

    TempDir out;
    Select({0, 1});
    ripDir->answers = {out.path()};
    form.Click(Control::RipFolderBtn);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(ui.questions.empty());
    // Asked once, in the image's folder first.
    EXPECT_EQ(ui.journal, std::vector<std::string>{"RipDirDlg:" + dir.path()});
    for (const char* name : {"game[00].ctl", "game[01].ctl"})
        EXPECT_EQ(ReadFile(out / name), bank.ctl);
    for (const char* name : {"game[00].tbl", "game[01].tbl"})
        EXPECT_EQ(ReadFile(out / name), bank.tbl);
    EXPECT_EQ(form.RipInfo.Text(),
              "Written: game[00].ctl, game[00].tbl, game[01].ctl, game[01].tbl");

    // Names that exist are replaced only after a yes; a no writes none of them, and writes the
    // names that are free.
    WriteFile(out / "game[00].ctl", {1, 2, 3});
    std::filesystem::remove(out / "game[01].tbl");
    ui.journal.clear();
    ripDir->answers = {out.path()};
    ui.yesNo = {false};
    form.Click(Control::RipFolderBtn);
    EXPECT_EQ(ui.journal, std::vector<std::string>{"RipDirDlg:" + out.path()});
    EXPECT_EQ(ui.questions,
              std::vector<std::string>{"Rip to Folder: 3 files exist in " + out.path() +
                                       ": game[00].ctl, game[00].tbl, "
                                       "game[01].ctl. Replace them?"});
    EXPECT_EQ(ReadFile(out / "game[00].ctl"), (ByteVec{1, 2, 3}));
    EXPECT_EQ(ReadFile(out / "game[01].tbl"), bank.tbl);
    EXPECT_EQ(form.RipInfo.Text(),
              "Written: game[01].tbl; not written: game[00].ctl, game[00].tbl, game[01].ctl");

    ripDir->answers = {out.path()};
    ui.yesNo = {true};
    form.Click(Control::RipFolderBtn);
    EXPECT_EQ(ReadFile(out / "game[00].ctl"), bank.ctl);
    EXPECT_TRUE(ui.errors.empty());

    // A cancelled folder writes nothing and says nothing new.
    const NoteState before = form.RipInfo;
    ripDir->answers = {std::nullopt};
    form.Click(Control::RipFolderBtn);
    EXPECT_EQ(form.RipInfo, before);
}

// The default search measures exactly and finds the table before its control data; "Table
// at…" moves it by hand, and Rip takes it from there.
TEST_F(FormTest, TheTableGivenByHandIsWhereRipTakesIt) {
    TempDir dir;
    const CompiledBank bank = CompileBank(SimplePlan({.instruments = 3, .percussion = true}));
    RomLayout layout;
    const PlacedBank at = layout.AddBank(bank, TablePlace::Before);
    // Other bytes of the table's length further on, for the user to point at.
    ByteVec other = bank.tbl;
    for (uint8_t& byte : other) byte ^= 0x5A;
    layout.Skip(64);
    const int64_t copyAt = layout.Add(other);
    const std::string image = dir / "game.v64";
    const ByteVec bytes = layout.Build(0, 2);
    WriteFile(image, bytes);
    Choose(Control::OpenRomBtn, rom, image);
    form.Click(Control::SearchBtn);
    ASSERT_EQ(form.SoundPos.lines.size(), 1u);
    const std::string line = form.SoundPos.lines[0];
    EXPECT_NE(line.find("  Table at : $" + Hex(static_cast<uint64_t>(at.tbl), 8)),
              std::string::npos);
    EXPECT_FALSE(form.CanSetTableAt(1));
    ASSERT_TRUE(form.CanSetTableAt(0));

    ui.texts = {"0x" + Hex(static_cast<uint64_t>(copyAt), 1)};
    view.Reset();
    form.TableAt(0);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ui.questions.back(),
              "Table at: Where the bank's table begins in the image ($HEX, 0xHEX or decimal): [$" +
                  Hex(static_cast<uint64_t>(at.tbl), 8) + "]");
    EXPECT_EQ(form.SoundPos.lines[0], WithTableAt(line, static_cast<uint64_t>(copyAt)));
    EXPECT_EQ(form.SoundPos.lines[0].substr(form.SoundPos.lines[0].size() - 6), " (set)");
    EXPECT_EQ(view.lineChanged[Control::SoundPos], 1);
    EXPECT_EQ(view.changed[Control::SoundPos], 0);
    EXPECT_NE(form.LineToolTip(Control::SoundPos, 0).find("given by hand"), std::string::npos);

    Select({0});
    saveCtl->answers = {dir / "bank.ctl"};
    saveTbl->answers = {dir / "bank.tbl"};
    form.Click(Control::RipBtn);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ReadFile(dir / "bank.ctl"), bank.ctl);
    EXPECT_EQ(ReadFile(dir / "bank.tbl"), other);

    // Text that is no offset is an error and leaves the line; a cancel leaves it too.
    const std::string set = form.SoundPos.lines[0];
    ui.texts = {"12 bytes", std::nullopt};
    form.TableAt(0);
    form.TableAt(0);
    EXPECT_EQ(ui.errors,
              (std::vector<ErrorBox>{{kTitle, "'12 bytes' ist kein gültiger Integerwert."}}));
    EXPECT_EQ(form.SoundPos.lines[0], set);

    // A table past the image's end is refused before either dialog is shown.
    ui.errors.clear();
    ui.journal.clear();
    ui.texts = {Dec(static_cast<int64_t>(bytes.size()))};
    form.TableAt(0);
    form.Click(Control::RipBtn);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].text.rfind("Tabelle reicht über das Abbild hinaus ($", 0), 0u)
        << ui.errors[0].text;
    EXPECT_TRUE(ui.journal.empty());
}

class ExtractTest : public FormTest {
  protected:
    ExtractTest() {
        ChangeDir(dir.path());
        sounds = BuildSoundBank();
        WriteFile(dir / "b.ctl", sounds.bank.ctl);
        WriteFile(dir / "b.tbl", sounds.bank.tbl);
    }
    void ChoosePair() {
        Choose(Control::OpenCtlBtn2, ctl, dir / "b.ctl");
        Choose(Control::OpenTblBtn, tbl, dir / "b.tbl");
    }

    CurrentDirGuard keepCwd;
    TempDir dir;
    SoundBank sounds;
};

// Create's folder: the current one, or the table's with Make Dirs, until the user picks one;
// Status's last line names where the files went.
TEST_F(ExtractTest, CreateWritesIntoTheFolderItShows) {
    ChoosePair();
    EXPECT_EQ(form.OutFolder.text, CurrentDir());
    form.SetChecked(Control::MakeDir, true);
    EXPECT_EQ(form.OutFolder.text, dir.path());
    form.Click(Control::CreateSmpBtn);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(FileExists(dir / "b_Bank/Inst_1/Sound_1_1.wav"));
    EXPECT_EQ(form.Status.lines.back(), "3 files written to " + IntoFolder(dir.path(), "b_Bank"));

    TempDir other;
    outDir->answers = {other.path()};
    form.Click(Control::OutFolderBtn);
    EXPECT_EQ(ui.journal.back(), "OutDirDlg:" + dir.path());
    EXPECT_EQ(form.OutFolder.text, other.path());
    form.Click(Control::CreateSmpBtn);
    EXPECT_TRUE(FileExists(other / "b_Bank/Inst_1/Sound_1_1.wav"));
    EXPECT_EQ(form.Status.lines.back(), "3 files written to " + IntoFolder(other.path(), "b_Bank"));

    // The folder chosen stays when Make Dirs goes.
    form.SetChecked(Control::MakeDir, false);
    EXPECT_EQ(form.OutFolder.text, other.path());
    form.Click(Control::CreateSmpBtn);
    EXPECT_TRUE(FileExists(other / "Sound_1_1.wav"));
    EXPECT_EQ(form.Status.lines.back(), "3 files written to " + other.path());
    EXPECT_EQ(form.LineToolTip(Control::Status, 0), form.Status.lines[0]);

    // A folder that is gone is an error, with the lines before it kept.
    std::filesystem::remove_all(other.path());
    form.Click(Control::CreateSmpBtn);
    EXPECT_EQ(ui.errors.size(), 1u);
}

// A file that does not begin as a bank file does gets a word in the tab's note, and the
// command goes on as it always did.
TEST_F(ExtractTest, AFileThatIsNoBankFileIsNamedInTheNote) {
    Choose(Control::OpenCtlBtn, ctl, dir / "b.tbl");
    form.Click(Control::ViewInstBtn);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(form.ExportInfo.Text(), "warning: not a bank file (it does not begin with 42 31)");
    EXPECT_FALSE(form.BankInfo.lines.empty());
    Choose(Control::OpenCtlBtn, ctl, dir / "b.ctl");
    form.Click(Control::ViewInstBtn);
    EXPECT_EQ(form.ExportInfo.Text(), "");

    Choose(Control::OpenCtlBtn2, ctl, dir / "b.tbl");
    Choose(Control::OpenTblBtn, tbl, dir / "b.tbl");
    form.Click(Control::CreateSmpBtn);
    ASSERT_FALSE(form.Status.lines.empty());
    EXPECT_EQ(form.Status.lines[0], "warning: not a bank file (it does not begin with 42 31)");
    ChoosePair();
    form.Click(Control::CreateSmpBtn);
    EXPECT_EQ(form.Status.lines[0].find("warning"), std::string::npos);
}

TEST_F(ExtractTest, TheTableDialogOffersTheMatchingTable) {
    tbl->SetFileName("offered before");
    Choose(Control::OpenCtlBtn2, ctl, dir / "b.ctl");
    EXPECT_EQ(tbl->FileName(), dir / "b.tbl");
    WriteFile(dir / "c.ctl", sounds.bank.ctl);
    tbl->SetFileName("offered before");
    Choose(Control::OpenCtlBtn2, ctl, dir / "c.ctl");
    EXPECT_EQ(tbl->FileName(), "offered before");
}

// Find goes from the current line to the next that holds the text, whatever its case, round
// past the end with a note, and back with Shift; a text no line holds is named in the note.
TEST_F(ExtractTest, FindInTheListingGoesNextAndBackRoundTheEndsAndSaysWhatItDidNotFind) {
    Choose(Control::OpenCtlBtn, ctl, dir / "b.ctl");
    form.Click(Control::ViewInstBtn);
    const std::vector<std::string>& lines = form.BankInfo.lines;
    ASSERT_GT(lines.size(), 20u);
    // The lines that name a wave table's record, in order.
    const std::string wanted = "wavetable";
    std::vector<int> holding;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string lower = lines[i];
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find(wanted) != std::string::npos) holding.push_back(static_cast<int>(i));
    }
    ASSERT_GE(holding.size(), 2u);

    form.Find(false);  // nothing typed: nothing happens
    EXPECT_EQ(form.BankInfo.current, -1);
    form.SetEditText(Control::FindText, "WaveTable");
    const int changed = view.changed[Control::BankInfo];
    auto selectedLines = [&] {
        std::vector<int> selected;
        for (std::size_t i = 0; i < form.BankInfo.selected.size(); ++i) {
            if (form.BankInfo.selected[i] != 0) selected.push_back(static_cast<int>(i));
        }
        return selected;
    };
    for (std::size_t k = 0; k < holding.size(); ++k) {
        form.Find(false);
        EXPECT_EQ(form.BankInfo.current, holding[k]);
        EXPECT_EQ(selectedLines(), std::vector<int>{holding[k]});
        EXPECT_EQ(form.ExportInfo.Text(), "");
    }
    // Only the selection changed: the view was told so, and never to show the lines again.
    EXPECT_EQ(view.changed[Control::BankInfo], changed + static_cast<int>(holding.size()));
    form.Find(false);
    EXPECT_EQ(form.BankInfo.current, holding.front());
    EXPECT_EQ(form.ExportInfo.Text(), "\"WaveTable\": on from the top");
    form.Find(true);
    EXPECT_EQ(form.BankInfo.current, holding.back());
    EXPECT_EQ(form.ExportInfo.Text(), "\"WaveTable\": on from the end");
    form.Find(true);
    EXPECT_EQ(form.BankInfo.current, holding[holding.size() - 2]);
    EXPECT_EQ(form.ExportInfo.Text(), "");

    form.SetEditText(Control::FindText, "no such text");
    form.Find(false);
    EXPECT_EQ(form.BankInfo.current, holding[holding.size() - 2]);
    EXPECT_EQ(form.ExportInfo.Text(), "Not found: \"no such text\"");
    EXPECT_TRUE(ui.errors.empty());
}

// Save As writes the listing as info prints it, through an output file that never replaces the
// control file it lists, and asks before it replaces another file.
TEST_F(ExtractTest, SaveAsWritesTheListingAsInfoPrintsItAndNeverOverTheControlFile) {
    EXPECT_FALSE(form.SaveInfoBtn.enabled);
    Choose(Control::OpenCtlBtn, ctl, dir / "b.ctl");
    form.Click(Control::ViewInstBtn);
    EXPECT_TRUE(form.SaveInfoBtn.enabled);
    auto save = Script(form.SaveInfoDlg, "SaveInfoDlg", ui.journal);
    save->answers.push_back(dir / "listing.txt");
    form.Click(Control::SaveInfoBtn);
    ASSERT_TRUE(ui.errors.empty());
    EXPECT_EQ(save->FileName(), dir / "listing.txt");
    Session session;
    std::string expected;
    const char* end = "\n";
    ListControlFile(session, dir / "b.ctl",
                    [&](const std::string& line) { expected += line + end; });
    const ByteVec written = ReadFile(dir / "listing.txt");
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);
    EXPECT_EQ(form.ExportInfo.Text(),
              "Saved: listing.txt, " + std::to_string(form.BankInfo.lines.size()) + " lines");

    // Replacing asks; No keeps the older file.
    WriteFile(dir / "listing.txt", {'x'});
    ui.yesNo.push_back(false);
    save->answers.push_back(dir / "listing.txt");
    form.Click(Control::SaveInfoBtn);
    EXPECT_EQ(ReadFile(dir / "listing.txt"), (ByteVec{'x'}));
    ui.yesNo.push_back(true);
    save->answers.push_back(dir / "listing.txt");
    form.Click(Control::SaveInfoBtn);
    EXPECT_EQ(ReadFile(dir / "listing.txt").size(), expected.size());

    const ByteVec ctlBytes = ReadFile(dir / "b.ctl");
    ui.yesNo.push_back(true);
    save->answers.push_back(dir / "b.ctl");
    form.Click(Control::SaveInfoBtn);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ReadFile(dir / "b.ctl"), ctlBytes);

    // A listing cleared by another file leaves nothing to save.
    Choose(Control::OpenCtlBtn, ctl, dir / "b.ctl");
    EXPECT_FALSE(form.SaveInfoBtn.enabled);
}

TEST_F(ExtractTest, ErrorsGoToTheErrorBoxAndEveryCommandRunsAgain) {
    Choose(Control::OpenCtlBtn, ctl, dir / "missing.ctl");
    form.Click(Control::ViewInstBtn);
    EXPECT_EQ(ui.errors, (std::vector<ErrorBox>{{kTitle, "Datei nicht gefunden."}}));
    EXPECT_FALSE(form.ExportInstBtn.enabled);
    Choose(Control::OpenCtlBtn, ctl, dir / "b.ctl");
    form.Click(Control::ViewInstBtn);
    EXPECT_EQ(ui.errors.size(), 1u);
    EXPECT_FALSE(form.BankInfo.lines.empty());
    EXPECT_TRUE(form.ExportInstBtn.enabled);

    form.core.ListControlFile = [](Session&, const std::string&, const LineSink& add) {
        add("BankFile BankFile");
        throw std::bad_alloc();
    };
    form.Click(Control::ViewInstBtn);
    EXPECT_EQ(ui.errors.back(), (ErrorBox{kTitle, "Speicher reicht nicht aus."}));
    EXPECT_EQ(form.BankInfo.lines, std::vector<std::string>{"BankFile BankFile"});
}

TEST_F(ExtractTest, OpensTheFilesNamedOnTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
        int tab;
        std::string rom, ctl, tbl;
    } cases[] = {
        {{}, "", 0, "", "", ""},
        // Relative names are taken from where the program started.
        {{"game.z64"}, "", 1, IntoFolder(dir.path(), "game.z64"), "", ""},
        {{"./b.CTL"}, "", 2, "", IntoFolder(dir.path(), "b.CTL"), ""},
        {{"b.ctl", dir / "b.tbl"}, "", 3, "", IntoFolder(dir.path(), "b.ctl"), dir / "b.tbl"},
        // A table file opens with the control file beside it, as a file manager hands it over.
        {{"b.tbl"}, "", 3, "", IntoFolder(dir.path(), "b.ctl"), IntoFolder(dir.path(), "b.tbl")},
        {{"lone.tbl"},
         "bankhaul opens a ROM image, or a control file and its table file",
         0,
         "",
         "",
         ""},
        {{"game.v64", "b.tbl"},
         "bankhaul opens a ROM image, or a control file and its table file",
         0,
         "",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        FakeUi fresh;
        MainForm f(fresh);
        EXPECT_EQ(f.OpenFromCommandLine(c.args), c.problem);
        EXPECT_EQ(f.currentTab, c.tab);
        EXPECT_EQ(f.RomFile.text, c.rom);
        EXPECT_EQ(f.CtlFile.text, c.ctl);
        EXPECT_EQ(f.CtlFile2.text, c.ctl);
        EXPECT_EQ(f.TblFile.text, c.tbl);
        if (!c.tbl.empty()) {
            EXPECT_TRUE(f.CreateSmpBtn.enabled);
            // The Sounds tab opened the pair too.
            EXPECT_EQ(f.sounds.SoundNote.Text(), "1 bank, 5 sounds");
        }
    }
}

// Each open dialog starts with the filter the window always had and offers more after it; what
// a rip writes stays the one kind.
TEST_F(FormTest, OpenDialogsKeepTheirFilterFirstAndOfferTheirFilesAfterIt) {
    const std::vector<std::string> expected = {
        "V64 Files ( *.v64 )|*.v64|"
        "ROM images (*.z64 *.v64 *.n64 *.rom *.bin)|*.z64;*.v64;*.n64;*.rom;*.bin|"
        "All Files ( *.* )|*.*",
        "Control Files ( *.ctl )|*.ctl|All Files ( *.* )|*.*",
        "Tablel Files ( *.tbl )|*.tbl|All Files ( *.* )|*.*",
        "Table Files ( *.tbl )|*.tbl|All Files ( *.* )|*.*",
        "Control Files ( *.ctl )|*.ctl",
        "Table Files ( *.tbl )|*.tbl",
        "SoundFont Files ( *.sf2 )|*.sf2",
    };
    for (const std::string& filter : expected) {
        EXPECT_NE(std::find(ui.filters.begin(), ui.filters.end(), filter), ui.filters.end())
            << filter;
    }
    EXPECT_EQ(std::string(filters::kSequenceBanks).rfind("Sequence Banks ( *.sbk )|*.sbk|", 0), 0u);
}

// The box keeps the message as it was and names the file it concerns beneath it.
TEST_F(ExtractTest, AnErrorBoxNamesTheFileItConcernsInItsDetails) {
    const std::string missing = dir / "missing.ctl";
    Choose(Control::OpenCtlBtn, ctl, missing);
    form.Click(Control::ViewInstBtn);
    ASSERT_EQ(ui.errors, (std::vector<ErrorBox>{{kTitle, "Datei nicht gefunden."}}));
    EXPECT_EQ(ui.errorDetails.back(), missing);

    // An error that concerns no file has no details.
    form.core.ListControlFile = [](Session&, const std::string&, const LineSink&) {
        throw std::bad_alloc();
    };
    form.Click(Control::ViewInstBtn);
    EXPECT_EQ(ui.errors.back(), (ErrorBox{kTitle, "Speicher reicht nicht aus."}));
    EXPECT_EQ(ui.errorDetails.back(), "");
}

// A control file too large to be one gets the CLI's answer in the window, whichever command reads
// it whole: its size and the limit in the error box, its name in the details, nothing written.
TEST_F(ExtractTest, AnOversizedControlFileGetsTheSameAnswerAsInTheCli) {
    ScriptedDialog* bankCtl = Script(form.sounds.OpenBankCtlDlg, "OpenBankCtlDlg", ui.journal);
    ScriptedDialog* bankTbl = Script(form.sounds.OpenBankTblDlg, "OpenBankTblDlg", ui.journal);
    const std::string big = dir / "big.ctl";
    for (const int64_t size : {(int64_t{8} << 20) + 1, int64_t{3} << 30}) {
        SCOPED_TRACE(size);
        WriteFile(big, sounds.bank.ctl);
        std::error_code ec;
        std::filesystem::resize_file(FsPath(big), static_cast<std::uintmax_t>(size), ec);
        if (ec) GTEST_SKIP() << "no sparse file of " << size << " bytes here: " << ec.message();
        const ErrorBox expected{
            kTitle, "Datei ist zu groß (" + std::to_string(size) + " Bytes, höchstens 8388608)."};
        const struct {
            const char* what;
            std::function<void()> click;
        } cases[] = {
            {"Sounds tab",
             [&] {
                 bankCtl->answers.push_back(big);
                 bankTbl->answers.push_back(dir / "b.tbl");
                 form.Click(Control::SoundOpenBtn);
             }},
            {"SoundFont export",
             [&] {
                 Choose(Control::OpenCtlBtn, ctl, big);
                 form.Click(Control::ViewInstBtn);  // the listing reads its 64000 bytes only
                 ASSERT_TRUE(form.ExportInstBtn.enabled);
                 tbl->answers.push_back(dir / "b.tbl");
                 sf2->answers.push_back(dir / "big.sf2");
                 form.Click(Control::ExportInstBtn);
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ui.errors.clear();
            ui.errorDetails.clear();
            c.click();
            EXPECT_EQ(ui.errors, std::vector<ErrorBox>{expected});
            EXPECT_EQ(ui.errorDetails, std::vector<std::string>{big});
        }
        EXPECT_FALSE(FileExists(dir / "big.sf2"));
        std::filesystem::remove(FsPath(big));
    }
}

// A drop opens what the command line opens; the tab in front stays when the files opened on
// it, else the command line's tab comes forward.
TEST_F(ExtractTest, DroppedFilesOpenAsTheCommandLineOpensThem) {
    WriteFile(dir / "lone.ctl", sounds.bank.ctl);  // no table beside it
    const std::string image = dir / "game.z64";
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        int tabBefore, tabAfter;
        std::string rom, ctl, tbl;
        bool heard;  // the Sounds tab opened the pair
    } cases[] = {
        {"image from Info", {image}, 0, 1, image, "", "", false},
        {"image on Sounds", {image}, 4, 4, image, "", "", false},
        {"control file with its table beside", {dir / "b.ctl"}, 0, 2, "", dir / "b.ctl", "", true},
        {"control file on Sample Extractor", {dir / "b.ctl"}, 3, 3, "", dir / "b.ctl", "", true},
        {"control file on Sounds", {dir / "b.ctl"}, 4, 4, "", dir / "b.ctl", "", true},
        {"lone control file on Sounds", {dir / "lone.ctl"}, 4, 2, "", dir / "lone.ctl", "", false},
        {"pair, table first",
         {dir / "b.tbl", dir / "b.ctl"},
         1,
         3,
         "",
         dir / "b.ctl",
         dir / "b.tbl",
         true},
        {"pair on Bank Info",
         {dir / "b.ctl", dir / "b.tbl"},
         2,
         2,
         "",
         dir / "b.ctl",
         dir / "b.tbl",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUi fresh;
        MainForm f(fresh);
        f.SetTab(c.tabBefore);
        ASSERT_TRUE(f.CanOpenDropped(c.paths));
        ASSERT_TRUE(f.OpenDropped(c.paths));
        EXPECT_TRUE(fresh.errors.empty());
        EXPECT_EQ(f.currentTab, c.tabAfter);
        EXPECT_EQ(f.RomFile.text, c.rom);
        EXPECT_EQ(f.SearchBtn.enabled, !c.rom.empty());
        EXPECT_EQ(f.CtlFile.text, c.ctl);
        EXPECT_EQ(f.CtlFile2.text, c.ctl);
        EXPECT_EQ(f.ViewInstBtn.enabled, !c.ctl.empty());
        EXPECT_EQ(f.TblFile.text, c.tbl);
        EXPECT_EQ(f.CreateSmpBtn.enabled, !c.tbl.empty());
        EXPECT_EQ(f.sounds.SoundNote.Text() == "1 bank, 5 sounds", c.heard);
    }
}

TEST_F(ExtractTest, ADropReplacesWhatTheTabsHeldAndIsRefusedWhenItMeansNothing) {
    // What a click on Open would clear goes as it would.
    ChoosePair();
    form.Click(Control::CreateSmpBtn);
    ASSERT_FALSE(form.Status.lines.empty());
    const std::string image = dir / "game.v64";
    ASSERT_TRUE(form.OpenDropped({dir / "b.ctl"}));
    EXPECT_TRUE(form.Status.lines.empty());
    EXPECT_FALSE(form.CreateSmpBtn.enabled);
    // The table beside it is the one the dialog offers next.
    tbl->answers.push_back(std::nullopt);
    form.Click(Control::OpenTblBtn);
    EXPECT_EQ(ui.journal.back(), "OpenTblDlg:" + (dir / "b.tbl"));

    const std::string before = form.RomFile.text + "|" + form.CtlFile.text + "|" +
                               form.TblFile.text + "|" + std::to_string(form.currentTab);
    for (const std::vector<std::string>& paths :
         std::vector<std::vector<std::string>>{{},
                                               {image, image},
                                               {dir / "b.ctl", dir / "b.tbl", image},
                                               {dir / "b.tbl", image},
                                               {dir / "b.ctl", dir / "lone.ctl"}}) {
        SCOPED_TRACE(paths.size());
        EXPECT_FALSE(form.CanOpenDropped(paths));
        EXPECT_FALSE(form.OpenDropped(paths));
    }
    EXPECT_EQ(form.RomFile.text + "|" + form.CtlFile.text + "|" + form.TblFile.text + "|" +
                  std::to_string(form.currentTab),
              before);
    EXPECT_TRUE(ui.errors.empty());

    // While a search runs, the window takes no files.
    WriteTwoBankImage(image, 1);
    ASSERT_TRUE(form.OpenDropped({image}));
    bool refused = false;
    ui.duringWork = [&] { refused = !form.CanOpenDropped({dir / "b.ctl"}); };
    form.Click(Control::SearchBtn);
    EXPECT_TRUE(refused);
    EXPECT_EQ(form.SoundPos.lines.size(), 2u);
}

}  // namespace
}  // namespace bh::test
