// The Windows window driven as a person would drive it: started with a demo image on its command
// line, then clicked, selected and switched through messages to its controls, the dialogs
// answered by the test hook. What it writes is checked byte for byte against what bankhaul-cli
// writes from the same image.
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/path.h"
#include "support/bank_compiler.h"
#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"
#include "support/seq_builder.h"
#include "support/sound_bank.h"
#include "win32/dialogs.h"
#include "win32/face.h"
#include "win32/piano_roll.h"
#include "win32/win32_test.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
using win32::DialogRequest;
using win32::Face;
using win32::Hooks;

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ListLines(HWND list) {
    std::vector<std::string> lines;
    const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1,
                          L'\0');
        text.resize(static_cast<std::size_t>(
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        lines.push_back(Utf8Text(text));
    }
    return lines;
}

// What a click on a button does.
void Click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
}

// What a click on a tab does: the tab control selects it and tells its parent.
void ClickTab(Face& face, int tab) {
    HWND tabs = face.Window().Of(Control::PageControl1);
    TabCtrl_SetCurSel(tabs, tab);
    NMHDR header{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(GetParent(tabs), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// What a Ctrl-click on each line does: the list selects them and tells its parent.
void SelectLines(HWND list, std::initializer_list<int> lines) {
    for (int line : lines) SendMessageW(list, LB_SETSEL, TRUE, line);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// What the shell sends when files are dropped: a DROPFILES block with the wide names after it,
// which the window frees with DragFinish.
void DropFiles(HWND window, const std::vector<std::string>& paths) {
    std::wstring names;
    for (const std::string& path : paths) names += WideText(path) + L'\0';
    names += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
                names.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

bool Enabled(HWND control) {
    return IsWindowEnabled(control) != 0;
}

class Win32Window : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both kinds of name: the CLI's folder is plain, the window's is not, so that its paths
        // go through the wide-character API on their way to the files.
        cliDir = dir / "cli";
        windowDir = dir / "Fenster \xC3\xA4\xC3\xB6\xC3\xBC \xE9\x9F\xB3";
        fs::create_directories(FsPath(cliDir));
        fs::create_directories(FsPath(windowDir));
        const std::string plainImage = cliDir + "/demo.v64";
        ProcessResult made = RunProcess(MKIMAGE_PATH, {plainImage, "--tones", "--order", "2",
                                                       "--bank", "0x1000", "--bank", "0x52344"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        image = IntoFolder(windowDir, "demo.v64");
        fs::copy_file(FsPath(plainImage), FsPath(image));
        // Where a person would have started it from; Create writes here until told otherwise.
        ChangeDir(windowDir);

        Hooks().dialog = [this](const DialogRequest& request) -> std::optional<std::string> {
            requests.push_back(request);
            if (answers.empty()) return std::nullopt;
            std::optional<std::string> answer = answers.front();
            answers.pop_front();
            // An empty answer: the name offered, put into the window's folder.
            if (answer && answer->empty())
                return IntoFolder(windowDir, FileNameOf(request.fileName));
            return answer;
        };
        Hooks().errorBox = [this](const std::string& title, const std::string& text) {
            errors.push_back(title + ": " + text);
        };
    }

    void TearDown() override { ResetHooks(); }

    ProcessResult Cli(const std::vector<std::string>& args) {
        return RunProcess(BANKHAUL_CLI_PATH, args, cliDir);
    }

    HWND Of(Control control) { return face->Window().Of(control); }

    void Start(const std::vector<std::string>& args) {
        face = std::make_unique<Face>();
        face->OpenFromCommandLine(args);
    }

    CurrentDirGuard cwd;
    TempDir dir;
    std::string cliDir;
    std::string windowDir;
    std::string image;
    std::unique_ptr<Face> face;
    std::deque<std::optional<std::string>> answers;
    std::vector<DialogRequest> requests;
    std::vector<std::string> errors;
};

TEST_F(Win32Window, SearchRipViewAndCreateWriteWhatTheCliWrites) {
    // The command line as the system hands it over, with a path that is not ASCII.
    const std::wstring command = L"bankhaul.exe \"" + WideText(image) + L"\"";
    Start(win32::CommandLineArguments(command.c_str()));
    EXPECT_EQ(TabCtrl_GetCurSel(Of(Control::PageControl1)), 1);
    EXPECT_EQ(TextOf(Of(Control::RomFile)), image);
    EXPECT_TRUE(Enabled(Of(Control::SearchBtn)));
    EXPECT_FALSE(Enabled(Of(Control::RipBtn)));

    Click(Of(Control::SearchBtn));
    ASSERT_EQ(errors, std::vector<std::string>{});
    const ProcessResult search = Cli({"search", "demo.v64"});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    EXPECT_EQ(ListLines(Of(Control::SoundPos)), Lines(search.out));
    ASSERT_EQ(ListLines(Of(Control::SoundPos)).size(), 2u);
    EXPECT_TRUE(Enabled(Of(Control::RipBtn)));

    // Both banks, each into the names Rip offers, in the window's folder.
    SelectLines(Of(Control::SoundPos), {0, 1});
    answers = {"", "", "", ""};
    Click(Of(Control::RipBtn));
    ASSERT_EQ(errors, std::vector<std::string>{});
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].kind, DialogKind::Save);
    EXPECT_EQ(requests[0].filter, "Control Files ( *.ctl )|*.ctl");
    EXPECT_EQ(requests[1].filter, "Table Files ( *.tbl )|*.tbl");
    const ProcessResult rip = Cli({"rip", "demo.v64", "--line", "0", "--line", "1"});
    ASSERT_EQ(rip.exitCode, 0) << rip.err;
    for (const char* name : {"demo[00].ctl", "demo[00].tbl", "demo[01].ctl", "demo[01].tbl"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> cli = Bytes(IntoFolder(cliDir, name));
        ASSERT_FALSE(cli.empty());
        EXPECT_EQ(Bytes(IntoFolder(windowDir, name)), cli);
    }

    // "Bank Info": the listing of the ripped control file, line for line.
    ClickTab(*face, 2);
    EXPECT_EQ(TabCtrl_GetCurSel(Of(Control::PageControl1)), 2);
    answers = {IntoFolder(windowDir, "demo[00].ctl")};
    Click(Of(Control::OpenCtlBtn));
    Click(Of(Control::ViewInstBtn));
    ASSERT_EQ(errors, std::vector<std::string>{});
    const ProcessResult info = Cli({"info", "demo[00].ctl"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(ListLines(Of(Control::BankInfo)), Lines(info.out));

    // "Sample Extractor": the control file chosen on "Bank Info" is offered again, the table
    // beside it; Create writes into the folder the dialogs moved to.
    ClickTab(*face, 3);
    answers = {"", IntoFolder(windowDir, "demo[00].tbl")};
    requests.clear();
    Click(Of(Control::OpenCtlBtn2));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fileName, IntoFolder(windowDir, "demo[00].ctl"));
    EXPECT_TRUE(Enabled(Of(Control::OpenTblBtn)));
    EXPECT_FALSE(Enabled(Of(Control::CreateSmpBtn)));
    Click(Of(Control::OpenTblBtn));
    EXPECT_TRUE(Enabled(Of(Control::CreateSmpBtn)));
    Click(Of(Control::CreateSmpBtn));
    ASSERT_EQ(errors, std::vector<std::string>{});
    const ProcessResult extract = Cli({"extract", "demo[00].ctl", "demo[00].tbl"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const std::vector<std::string> sounds = Lines(extract.out);
    ASSERT_FALSE(sounds.empty());
    for (const std::string& sound : sounds) {
        SCOPED_TRACE(sound);
        EXPECT_EQ(Bytes(IntoFolder(windowDir, sound)), Bytes(IntoFolder(cliDir, sound)));
    }
    // Status lists each file written, then where they went.
    const std::vector<std::string> status = ListLines(Of(Control::Status));
    ASSERT_EQ(status.size(), sounds.size() + 1);
    for (std::size_t i = 0; i < sounds.size(); ++i) EXPECT_EQ(status[i], sounds[i]);
}

TEST_F(Win32Window, DecodeGreysTheOtherFormatsAndWritesTheCliDecodedFiles) {
    const std::string ctl = IntoFolder(windowDir, "demo[00].ctl");
    const std::string tbl = IntoFolder(windowDir, "demo[00].tbl");
    ASSERT_EQ(Cli({"rip", "demo.v64", "--line", "0"}).exitCode, 0);
    fs::copy_file(FsPath(cliDir + "/demo[00].ctl"), FsPath(ctl));
    fs::copy_file(FsPath(cliDir + "/demo[00].tbl"), FsPath(tbl));
    Start({ctl, tbl});
    EXPECT_EQ(TabCtrl_GetCurSel(Of(Control::PageControl1)), 3);
    EXPECT_TRUE(Enabled(Of(Control::CreateSmpBtn)));

    // A click on "Create Aiff Files", then on Decode: WAV is forced and the others grey.
    Click(Of(Control::CreaAif));
    EXPECT_EQ(SendMessageW(Of(Control::CreaAif), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(Of(Control::CreaWav), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    Click(Of(Control::Decode));
    EXPECT_EQ(SendMessageW(Of(Control::CreaWav), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(Of(Control::CreaAif), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(Enabled(Of(Control::CreaAif)));
    EXPECT_FALSE(Enabled(Of(Control::CreaRaw)));

    Click(Of(Control::CreateSmpBtn));
    ASSERT_EQ(errors, std::vector<std::string>{});
    const ProcessResult extract = Cli({"extract", "demo[00].ctl", "demo[00].tbl", "--decode"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    for (const std::string& sound : Lines(extract.out)) {
        SCOPED_TRACE(sound);
        EXPECT_EQ(Bytes(IntoFolder(windowDir, sound)), Bytes(IntoFolder(cliDir, sound)));
    }
    // Cleared, Decode gives the choice made before back.
    Click(Of(Control::Decode));
    EXPECT_EQ(SendMessageW(Of(Control::CreaAif), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(Enabled(Of(Control::CreaRaw)));
}

TEST_F(Win32Window, TheSoundsTabShowsTheBankAndExportsWhatTheCliDecodes) {
    ASSERT_EQ(Cli({"rip", "demo.v64", "--line", "0"}).exitCode, 0);
    const std::string ctl = IntoFolder(windowDir, "demo[00].ctl");
    const std::string tbl = IntoFolder(windowDir, "demo[00].tbl");
    fs::copy_file(FsPath(cliDir + "/demo[00].ctl"), FsPath(ctl));
    fs::copy_file(FsPath(cliDir + "/demo[00].tbl"), FsPath(tbl));
    Start({ctl, tbl});
    ClickTab(*face, 4);
    HWND tree = Of(Control::SoundTree);
    // One bank, its two instruments, their three sounds.
    EXPECT_EQ(TreeView_GetCount(tree), 6u);
    HTREEITEM selected = TreeView_GetSelection(tree);
    ASSERT_NE(selected, nullptr);
    EXPECT_FALSE(face->Form().sounds.Wave().samples.empty());
    EXPECT_TRUE(Enabled(Of(Control::SoundExportBtn)));
    // The tests' Wine has no sound driver: waveOut finds no output, and Play says so.
    EXPECT_FALSE(Enabled(Of(Control::PlayBtn)));
    EXPECT_EQ(face->Form().sounds.PlayBtn.toolTip, "No sound output on this system");

    // The bank's row chosen: its every sound goes.
    TreeView_SelectItem(tree, TreeView_GetRoot(tree));
    const std::string out = IntoFolder(windowDir, "wav");
    fs::create_directories(FsPath(out));
    answers = {out};
    Click(Of(Control::SoundExportBtn));
    ASSERT_EQ(errors, std::vector<std::string>{});
    const ProcessResult extract = Cli({"extract", "demo[00].ctl", "demo[00].tbl", "--decode"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const std::vector<std::string> sounds = Lines(extract.out);
    ASSERT_EQ(sounds.size(), 3u);
    for (const std::string& sound : sounds) {
        SCOPED_TRACE(sound);
        EXPECT_EQ(Bytes(IntoFolder(out, sound)), Bytes(IntoFolder(cliDir, sound)));
    }
}

// Hears nothing; keeps the song's stream.
class StreamKeeper : public SoundPlayer {
  public:
    std::string Unavailable() override { return {}; }
    void Play(std::vector<int16_t>, uint32_t, std::optional<PlayLoop>) override {}
    void PlayStream(std::shared_ptr<FrameSource> s, uint32_t) override { source = std::move(s); }
    void Stop() override { source.reset(); }
    std::shared_ptr<FrameSource> source;
};

std::wstring ItemText(HWND tree, HTREEITEM item) {
    wchar_t text[256] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 255;
    TreeView_GetItem(tree, &data);
    return text;
}

TEST_F(Win32Window, AnImagesSongsShowTheirPianoRollAndPlayWithAMovingPlayhead) {
    RomLayout rom;
    rom.AddBank(CompileBank(SimplePlan({.instruments = 2})), TablePlace::After);
    rom.AddBank(CompileBank(SimplePlan({.instruments = 1, .seed = 3})), TablePlace::After);
    rom.Add(BuildSeqBank({TwoProgramSong()}));
    const std::string songs = IntoFolder(windowDir, "songs.z64");
    WriteFile(songs, rom.Build(0, 0));
    Start({});
    auto keeper = std::make_unique<StreamKeeper>();
    StreamKeeper* player = keeper.get();
    face->Form().sounds.SetPlayer(std::move(keeper));
    ClickTab(*face, 4);
    answers = {songs};
    Click(Of(Control::SoundOpenBtn));
    ASSERT_EQ(errors, std::vector<std::string>{});
    HWND tree = Of(Control::SoundTree);
    // Three places at the top: the two banks and the songs.
    std::vector<std::wstring> tops;
    for (HTREEITEM i = TreeView_GetRoot(tree); i != nullptr; i = TreeView_GetNextSibling(tree, i)) {
        tops.push_back(ItemText(tree, i));
    }
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops[2].rfind(L"Songs at $", 0), 0u);
    HTREEITEM song = TreeView_GetChild(
        tree, TreeView_GetNextSibling(tree, TreeView_GetNextSibling(tree, TreeView_GetRoot(tree))));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(ItemText(tree, song).rfind(L"Seq_1   0:00.", 0), 0u);
    TreeView_SelectItem(tree, song);
    HWND roll = Of(Control::PianoRoll);
    EXPECT_TRUE(IsWindowVisible(roll));
    EXPECT_FALSE(IsWindowVisible(Of(Control::Waveform)));
    UpdateWindow(roll);
    EXPECT_EQ(win32::DrawingOf(roll).rects.size(), 2u);
    EXPECT_EQ(SendMessageW(Of(Control::SongBank), CB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(Enabled(Of(Control::SongBank)));
    EXPECT_EQ(SendMessageW(Of(Control::ExportChoice), CB_GETCURSEL, 0, 0), 1);

    ASSERT_TRUE(Enabled(Of(Control::PlayBtn)));
    Click(Of(Control::PlayBtn));
    ASSERT_NE(player->source, nullptr);
    std::vector<int16_t> block(2 * 4410);
    ASSERT_EQ(player->source->Fill(block), 4410u);
    SendMessageW(roll, WM_TIMER, 1, 0);
    EXPECT_NEAR(win32::PlayheadOf(roll), 0.1, 1e-9);
    // Space in the tree stops what plays.
    MSG space{tree, WM_KEYDOWN, VK_SPACE, 0, 0, {}};
    face->Window().PreTranslate(space);
    EXPECT_FALSE(Enabled(Of(Control::StopBtn)));
    EXPECT_LT(win32::PlayheadOf(roll), 0);

    // A choice in a list goes to the form: one loop.
    SendMessageW(Of(Control::LoopChoice), CB_SETCURSEL, 0, 0);
    SendMessageW(GetParent(Of(Control::LoopChoice)), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(Of(Control::LoopChoice)), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Of(Control::LoopChoice)));
    EXPECT_EQ(face->Form().sounds.LoopChoice.current, 0);
}

TEST_F(Win32Window, TableAtFromALinesContextMenuChangesThatLineAlone) {
    Start({image});
    Click(Of(Control::SearchBtn));
    HWND list = Of(Control::SoundPos);
    const std::vector<std::string> before = ListLines(list);
    ASSERT_EQ(before.size(), 2u);
    std::vector<std::string> menus;
    std::vector<std::string> offered;
    Hooks().menu = [&](const std::string& item) {
        menus.push_back(item);
        return true;
    };
    Hooks().askText = [&](const std::string&, const std::string& initial) {
        offered.push_back(initial);
        return std::optional<std::string>("$2000");
    };
    // The menu key on the list: the current line's menu.
    SendMessageW(GetParent(list), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
    ASSERT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(menus, std::vector<std::string>{"Table at\xE2\x80\xA6"});
    ASSERT_EQ(offered.size(), 1u);
    const std::vector<std::string> after = ListLines(list);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0], before[0]);
    EXPECT_NE(after[0].find("$00002000"), std::string::npos) << after[0];
    EXPECT_EQ(after[1], before[1]);
}

// An exact line is longer than the list: the list scrolls sideways to its end, " (set)"
// included, and the whole line is the tip of the line under the mouse.
TEST_F(Win32Window, ALongLineScrollsSidewaysToItsEndAndIsItsTooltip) {
    Start({image});
    Click(Of(Control::SearchBtn));
    HWND list = Of(Control::SoundPos);
    Hooks().menu = [](const std::string&) { return true; };
    Hooks().askText = [](const std::string&, const std::string&) {
        return std::optional<std::string>("$2000");
    };
    SendMessageW(GetParent(list), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
    const std::vector<std::string> lines = ListLines(list);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(lines[0].ends_with(" (set)")) << lines[0];
    RECT client;
    GetClientRect(list, &client);
    const int longest = std::max(TextSize(list, lines[0]).cx, TextSize(list, lines[1]).cx);
    ASSERT_GT(longest, client.right);
    const auto extent = static_cast<int>(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0));
    EXPECT_GE(extent, longest);
    EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL, 0);
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_RANGE | SIF_PAGE;
    ASSERT_TRUE(GetScrollInfo(list, SB_HORZ, &bar));
    EXPECT_GE(bar.nMax + 1, longest);
    EXPECT_TRUE(face->Window().lineTip(Control::SoundPos, 0).starts_with(lines[0] + "\n"));
    EXPECT_EQ(face->Window().lineTip(Control::SoundPos, 1), lines[1]);
}

// A key as the message loop gets it, with Shift held or not.
void PressKey(Face& face, HWND to, WPARAM key, bool shift) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageW(to, WM_KEYDOWN, key, 0);
    face.Window().Pump();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

// Bank Info's Find from the keys (Ctrl+F to the box, Enter and F3 on, Shift back, round the
// ends), and Save As, whose file holds the bytes bankhaul-cli.exe info prints.
TEST_F(Win32Window, FindFromTheKeysAndSaveAsWritesWhatInfoPrints) {
    const std::string ctl = IntoFolder(windowDir, "b.ctl");
    WriteFile(ctl, BuildSoundBank().bank.ctl);
    Start({ctl});
    ClickTab(*face, 2);
    Click(Of(Control::ViewInstBtn));
    HWND list = Of(Control::BankInfo);
    const std::vector<std::string> lines = ListLines(list);
    std::vector<int> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("WaveTable") != std::string::npos) rows.push_back(static_cast<int>(i));
    }
    ASSERT_GE(rows.size(), 2u);
    HWND find = Of(Control::FindText);
    EXPECT_EQ(GetWindowLongW(find, GWL_STYLE) & ES_READONLY, 0);
    SetFocus(list);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    PostMessageW(list, WM_KEYDOWN, 'F', 0);
    face->Window().Pump();
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(GetFocus(), find);
    SetWindowTextW(find, L"wavetable");
    PressKey(*face, find, VK_RETURN, false);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), rows[0]);
    PressKey(*face, list, VK_F3, false);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), rows[1]);
    PressKey(*face, find, VK_RETURN, true);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), rows[0]);
    PressKey(*face, find, VK_F3, true);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), rows.back());
    EXPECT_EQ(TextOf(Of(Control::ExportInfo)), "\"wavetable\": on from the end");
    SetWindowTextW(find, L"nowhere");
    PressKey(*face, find, VK_RETURN, false);
    EXPECT_EQ(TextOf(Of(Control::ExportInfo)), "Not found: \"nowhere\"");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), rows.back());

    answers.push_back(IntoFolder(windowDir, "listing.txt"));
    Click(Of(Control::SaveInfoBtn));
    ASSERT_EQ(errors, std::vector<std::string>{});
    const std::string cliCtl = cliDir + "/b.ctl";
    WriteFile(cliCtl, BuildSoundBank().bank.ctl);
    const ProcessResult info = Cli({"info", cliCtl});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const std::vector<uint8_t> written = Bytes(IntoFolder(windowDir, "listing.txt"));
    EXPECT_EQ(std::string(written.begin(), written.end()), info.out);
}

TEST_F(Win32Window, AnErrorGoesToTheErrorBoxAndTheWindowGoesOn) {
    Start({});
    EXPECT_EQ(TabCtrl_GetCurSel(Of(Control::PageControl1)), 0);
    ClickTab(*face, 1);
    // An open dialog takes a name that does not exist; Search is what finds out.
    answers = {IntoFolder(windowDir, "missing.v64")};
    Click(Of(Control::OpenRomBtn));
    EXPECT_TRUE(Enabled(Of(Control::SearchBtn)));
    Click(Of(Control::SearchBtn));
    EXPECT_EQ(errors, std::vector<std::string>{"test_win32: Datei nicht gefunden."});
    EXPECT_FALSE(Enabled(Of(Control::RipBtn)));
    // A cancelled dialog changes nothing.
    answers = {std::nullopt};
    Click(Of(Control::OpenRomBtn));
    EXPECT_EQ(TextOf(Of(Control::RomFile)), IntoFolder(windowDir, "missing.v64"));
    // A click on a disabled button is no click.
    requests.clear();
    Click(Of(Control::RipBtn));
    EXPECT_TRUE(requests.empty());
}

// A control file too large to be one: the error box holds the very text of the CLI's error line.
TEST_F(Win32Window, AnOversizedControlFileGetsTheCliText) {
    ASSERT_EQ(Cli({"rip", "demo.v64", "--line", "0"}).exitCode, 0);
    const std::string big = IntoFolder(windowDir, "big.ctl");
    const std::string tbl = IntoFolder(windowDir, "big.tbl");
    fs::copy_file(FsPath(cliDir + "/demo[00].ctl"), FsPath(big));
    fs::copy_file(FsPath(cliDir + "/demo[00].tbl"), FsPath(tbl));
    fs::copy_file(FsPath(cliDir + "/demo[00].ctl"), FsPath(cliDir + "/big.ctl"));
    for (const std::string& path : {big, cliDir + "/big.ctl"}) {
        std::error_code ec;
        fs::resize_file(FsPath(path), std::uintmax_t{3} << 30, ec);
        if (ec) GTEST_SKIP() << "no sparse file of 3 GiB here: " << ec.message();
    }
    const std::string text = "Datei ist zu groß (3221225472 Bytes, höchstens 8388608).";
    const ProcessResult cli = Cli({"info", "--exact", "big.ctl"});
    EXPECT_EQ(cli.exitCode, 1);
    EXPECT_EQ(cli.err, "bankhaul-cli: big.ctl: " + text + "\n");
    Start({});
    ClickTab(*face, 4);
    answers = {big, tbl};
    Click(Of(Control::SoundOpenBtn));
    EXPECT_EQ(errors, std::vector<std::string>{"test_win32: " + text});
}

TEST_F(Win32Window, AFileDroppedOpensAsOnTheCommandLineAFolderDroppedDoesNothing) {
    Start({});
    HWND window = GetAncestor(Of(Control::PageControl1), GA_ROOT);
    DropFiles(window, {windowDir});
    EXPECT_EQ(TextOf(Of(Control::RomFile)), "");
    DropFiles(window, {image});
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(TextOf(Of(Control::RomFile)), image);
    EXPECT_TRUE(Enabled(Of(Control::SearchBtn)));
}

TEST_F(Win32Window, ArgumentsThatAreNeitherAnImageNorABankPairAreTold) {
    Start({"a.v64", "b.tbl"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "test_win32: bankhaul opens a ROM image, or a control file and its table "
              "file.");
}

}  // namespace
}  // namespace bh::test

namespace bh::test {
namespace {

// The settings of these tests, apart from any a person's window keeps, and gone afterwards.
class Win32Settings : public ::testing::Test {
  protected:
    // Apart from the other processes of the run too, which test the settings at the same time.
    const std::wstring key_ = L"Software\\Bankhaul\\Tests" + std::to_wstring(GetCurrentProcessId());
    void SetUp() override {
        RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
        runKey_ = Hooks().settingsKey;
        Hooks().settingsKey = key_.c_str();
    }
    void TearDown() override {
        RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
        Hooks() = {};
        Hooks().settingsKey = runKey_;
    }
    std::wstring runKey_;
    void Store(DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"window/size", 0, type, static_cast<const BYTE*>(data), bytes);
        RegCloseKey(key);
    }
    void Store(const std::wstring& text) {
        Store(REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    std::string Stored() const {
        wchar_t text[64] = {};
        DWORD bytes = sizeof text - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), L"window/size", RRF_RT_REG_SZ, nullptr,
                         text, &bytes) != ERROR_SUCCESS) {
            return "";
        }
        return Utf8Text(text);
    }
    static SIZE ClientOf(Face& face) {
        RECT client;
        GetClientRect(face.Window().Handle(), &client);
        return {client.right, client.bottom};
    }
    static void Close(Face& face) {
        SendMessageW(face.Window().Handle(), WM_CLOSE, 0, 0);
        // The quit the closed window posted is no concern of the next one.
        MSG message;
        PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
};

// The size a window closed with is the next one's, maximised too; a value that is no size, or
// is no text at all, opens the window at its default size.
TEST_F(Win32Settings, TheSizeOfTheLastRunIsTheNextRunsAndABadOneIsTheDefault) {
    const SIZE least = win32::DefaultSize(96);
    SIZE grown{};
    {
        Face face({96, false});
        EXPECT_EQ(ClientOf(face).cx, face.Window().DefaultClient().cx);
        SetWindowPos(face.Window().Handle(), nullptr, 0, 0, least.cx + 150, least.cy + 90,
                     SWP_NOMOVE | SWP_NOZORDER);
        grown = ClientOf(face);
        Close(face);
    }
    EXPECT_EQ(Stored(), std::to_string(grown.cx) + "x" + std::to_string(grown.cy));
    {
        Face face({96, false});
        EXPECT_EQ(ClientOf(face).cx, grown.cx);
        EXPECT_EQ(ClientOf(face).cy, grown.cy);
        face.Window().ShowTab(2);
        const RECT list = RectInParent(face.Window().Of(Control::BankInfo));
        EXPECT_EQ(list.right - list.left, 289 + 150);
    }
    const DWORD number = 800;
    const std::wstring bad[] = {L"garbage", L"700x", L"-700x500", L"99999x500", L""};
    for (const std::wstring& text : bad) {
        SCOPED_TRACE(Utf8Text(text));
        Store(text);
        Face face({96, false});
        RECT outer;
        GetWindowRect(face.Window().Handle(), &outer);
        EXPECT_EQ(outer.right - outer.left, least.cx);
        EXPECT_EQ(outer.bottom - outer.top, least.cy);
    }
    Store(REG_DWORD, &number, sizeof number);
    {
        Face face({96, false});
        EXPECT_EQ(ClientOf(face).cx, face.Window().DefaultClient().cx);
    }
    // Text without its closing zero is read as far as it goes.
    const std::wstring unended = L"600x400";
    Store(REG_SZ, unended.data(), static_cast<DWORD>(unended.size() * sizeof(wchar_t)));
    {
        Face face({96, false});
        EXPECT_EQ(ClientOf(face).cx, 600);
    }
    Store(L"600x400 maximised");
    {
        Face face({96, true});
        EXPECT_TRUE(IsZoomed(face.Window().Handle()));
        Close(face);
    }
    EXPECT_EQ(Stored(), "600x400 maximised");
}

}  // namespace
}  // namespace bh::test
