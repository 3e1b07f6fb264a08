// The system's own file dialogs as the window shows them, answered from a second thread as a
// person would answer them: a name typed into the dialog's name field and OK pressed.
#include <windows.h>

#include <gtest/gtest.h>

#include <commdlg.h>
#include <dlgs.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "common/file.h"
#include "common/path.h"
#include "support/builders.h"
#include "support/platform.h"
#include "win32/dialogs.h"

namespace bh::test {
namespace {

BOOL CALLBACK TakeDialog(HWND window, LPARAM out) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770") return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

HWND FindDialog(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, TakeDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Waits for the dialog on thread, types name (none: presses Cancel) and confirms.
std::thread Answer(DWORD thread, std::optional<std::string> name) {
    return std::thread([thread, name] {
        for (int tries = 0; tries < 400; ++tries) {
            HWND dialog = FindDialog(thread);
            if (dialog == nullptr) {
                Sleep(25);
                continue;
            }
            HWND field = GetDlgItem(dialog, cmb13);
            if (field == nullptr) field = GetDlgItem(dialog, edt1);
            // Found while it is still being made: its fields come a moment later.
            if (field == nullptr || !IsWindowVisible(dialog)) {
                Sleep(25);
                continue;
            }
            if (!name) {
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WideText(*name).c_str()));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            return;
        }
    });
}

class Win32Dialogs : public ::testing::Test {
  protected:
    CurrentDirGuard cwd;
    TempDir dir;
    win32::Win32Ui ui;
};

// An open dialog takes a name that does not exist: the command that opens it says so. The
// confirmed file's folder becomes the current directory.
TEST_F(Win32Dialogs, OpenTakesANameThatDoesNotExistAndMovesTheCurrentDirectory) {
    const std::string folder = IntoFolder(dir.path(), "Ordner \xC3\xA4");
    std::filesystem::create_directories(FsPath(folder));
    const std::string missing = IntoFolder(folder, "nothing.ctl");
    auto dialog =
        ui.MakeFileDialog(DialogKind::Open, "Control Files ( *.ctl )|*.ctl", DialogDir::Follow);
    std::thread answer = Answer(GetCurrentThreadId(), missing);
    const bool confirmed = dialog->Execute();
    answer.join();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(dialog->FileName(), missing);
    EXPECT_EQ(CurrentDir(), folder);
}

// A save dialog asks nothing before an existing file is chosen; a cancel keeps the name it had.
TEST_F(Win32Dialogs, SaveAsksNothingBeforeAnExistingFileAndACancelChangesNothing) {
    const std::string existing = IntoFolder(dir.path(), "game[00].tbl");
    WriteFile(existing, {1, 2, 3});
    auto dialog =
        ui.MakeFileDialog(DialogKind::Save, "Table Files ( *.tbl )|*.tbl", DialogDir::Follow);
    dialog->SetFileName(existing);
    std::thread answer = Answer(GetCurrentThreadId(), existing);
    EXPECT_TRUE(dialog->Execute());
    answer.join();
    EXPECT_EQ(dialog->FileName(), existing);

    ChangeDir(IntoFolder(dir.path(), ""));
    const std::string before = CurrentDir();
    answer = Answer(GetCurrentThreadId(), std::nullopt);
    EXPECT_FALSE(dialog->Execute());
    answer.join();
    EXPECT_EQ(dialog->FileName(), existing);
    EXPECT_EQ(CurrentDir(), before);
}

// The "Sounds" tab's dialogs leave the current directory where it was.
TEST_F(Win32Dialogs, AKeepDialogLeavesTheCurrentDirectoryAlone) {
    const std::string folder = IntoFolder(dir.path(), "elsewhere");
    std::filesystem::create_directories(FsPath(folder));
    const std::string before = CurrentDir();
    auto dialog =
        ui.MakeFileDialog(DialogKind::Open, "Control Files ( *.ctl )|*.ctl", DialogDir::Keep);
    std::thread answer = Answer(GetCurrentThreadId(), IntoFolder(folder, "b.ctl"));
    EXPECT_TRUE(dialog->Execute());
    answer.join();
    EXPECT_EQ(CurrentDir(), before);
}

// The error box is the system's message box: the title and text given, one OK button.
TEST_F(Win32Dialogs, TheErrorBoxIsAMessageBoxWithOneOkButton) {
    std::wstring title;
    std::wstring text;
    bool cancel = true;
    const DWORD thread = GetCurrentThreadId();
    std::thread reader([&] {
        for (int tries = 0; tries < 400; ++tries) {
            HWND box = FindDialog(thread);
            if (box == nullptr || !IsWindowVisible(box)) {
                Sleep(25);
                continue;
            }
            wchar_t buffer[256] = {};
            GetWindowTextW(box, buffer, 256);
            title = buffer;
            GetDlgItemTextW(box, 0xFFFF, buffer, 256);
            text = buffer;
            cancel = GetDlgItem(box, IDCANCEL) != nullptr;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return;
        }
    });
    ui.ErrorBox("test_win32", "Datei nicht gefunden.");
    reader.join();
    EXPECT_EQ(title, L"test_win32");
    EXPECT_EQ(text, L"Datei nicht gefunden.");
    EXPECT_FALSE(cancel);
}

TEST(Win32DialogFilter, PairsEndedByZerosAndOneMore) {
    const wchar_t expected[] = L"V64 Files ( *.v64 )\0*.v64\0All Files ( *.* )\0*.*\0";
    // The literal's own end is the one more zero.
    EXPECT_EQ(win32::DialogFilter("V64 Files ( *.v64 )|*.v64|All Files ( *.* )|*.*"),
              std::wstring(expected, std::size(expected)));
}

}  // namespace
}  // namespace bh::test
