/*
 * Answers the form's requests for a file, a folder, a line of text, a yes or no, an error box or a
 * progress box with Windows dialogs, and keeps text settings in the registry. Win32Ui is the way
 * in: it hands out Win32FileDialog and Win32Progress objects that the caller owns, and runs the
 * message boxes and the text dialog itself. File dialogs, error boxes and questions look at
 * Hooks() first, so a hook that is set answers before a window opens. Text is UTF-8 towards the
 * form and wide towards Windows. The folder dialog needs COM initialised on the calling thread.
 */
#include "win32/dialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

#include "common/file.h"
#include "common/path.h"
#include "win32/window.h"

namespace bh::win32 {
namespace {

// Long paths too: the dialogs give back whatever the user typed or chose.
constexpr DWORD kPathRoom = 32768;

// Holds one COM reference and releases it when it leaves scope, so the early returns of
// ShowFolderDialog need no cleanup. Copying is deleted because two holders would release the same
// reference twice.
template <typename T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p != nullptr) p->Release();
    }
    // Gives a call the address to fill in. A pointer already held is not released first, so use it
    // on an empty holder.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// Open accepts a name that does not exist (the command that opens it says so); save never asks
// before an existing file is replaced; the name and the filter of the last confirmation are
// offered the next time, and a cancel changes neither.
class Win32FileDialog : public FileDialog {
  public:
    Win32FileDialog(const Win32Ui& ui, DialogKind kind, std::string filter, DialogDir dir)
        : ui_(ui), kind_(kind), filter_(std::move(filter)), dir_(dir) {}

    bool Execute() override;
    std::string FileName() const override { return fileName_; }
    void SetFileName(const std::string& name) override { fileName_ = name; }

  private:
    std::optional<std::string> ShowFileDialog();
    std::optional<std::string> ShowFolderDialog();
    std::optional<std::string> ShowFolderBrowser();

    // Kept as a reference, so the Win32Ui must outlive the dialogs it makes. The owner window is
    // looked up at each showing.
    const Win32Ui& ui_;
    DialogKind kind_;
    std::string filter_;
    DialogDir dir_;
    std::string fileName_;
    // Counted from 1, as the file dialogs count, so a new dialog starts on the first pair of the
    // filter.
    DWORD filterIndex_ = 1;
};

// A hook's answer takes the same path as a real dialog's: the current directory is put back first,
// and only then may a confirmed choice move it.
bool Win32FileDialog::Execute() {
    const std::string before = CurrentDir();
    std::optional<std::string> chosen;
    if (Hooks().dialog) {
        chosen = Hooks().dialog(DialogRequest{kind_, filter_, fileName_});
    } else {
        chosen = kind_ == DialogKind::Folder ? ShowFolderDialog() : ShowFileDialog();
    }
    // Whatever the dialog did to the current directory, it is the program's to set.
    SetCurrentDirectoryW(WideText(before).c_str());
    if (!chosen) return false;
    fileName_ = *chosen;
    // With Follow, the current directory moves to the chosen folder, or to the folder of the
    // chosen file. An empty folder leaves the restored directory in place.
    if (dir_ == DialogDir::Follow) {
        const std::string folder = kind_ == DialogKind::Folder ? fileName_ : FolderOf(fileName_);
        if (!folder.empty()) SetCurrentDirectoryW(WideText(folder).c_str());
    }
    return true;
}

std::optional<std::string> Win32FileDialog::ShowFileDialog() {
    std::vector<wchar_t> file(kPathRoom, L'\0');
    const std::wstring offered = WideText(fileName_);
    // The last place is held back so that the buffer still ends in a zero; a longer name is cut to
    // 32767 characters.
    std::copy_n(offered.begin(), std::min<std::size_t>(offered.size(), kPathRoom - 1),
                file.begin());
    const std::wstring filter = DialogFilter(filter_);
    const std::wstring folder = WideText(CurrentDir());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ui_.Owner();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = filterIndex_;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kPathRoom;
    ofn.lpstrInitialDir = folder.c_str();
    // No check that the file exists, no question before a file is replaced: the command that
    // opens or writes the file has the last word.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Both calls also return zero when they fail, so a failure reads as a cancel and the filter
    // index stays as it was.
    const BOOL confirmed =
        kind_ == DialogKind::Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!confirmed) return std::nullopt;
    filterIndex_ = ofn.nFilterIndex;
    return Utf8Text(file.data());
}

std::optional<std::string> Win32FileDialog::ShowFolderDialog() {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return ShowFolderBrowser();
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    if (!fileName_.empty()) {
        ComPtr<IShellItem> start;
        // The folder offered may no longer exist. Then no shell item is made and the dialog picks
        // its own starting place.
        if (SUCCEEDED(SHCreateItemFromParsingName(WideText(fileName_).c_str(), nullptr,
                                                  IID_PPV_ARGS(&start)))) {
            dialog->SetFolder(start.p);
        }
    }
    // Show reports a cancel as a failure code, so a cancel and an error both come back as no
    // choice.
    if (FAILED(dialog->Show(ui_.Owner()))) return std::nullopt;
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(&item))) return std::nullopt;
    wchar_t* path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
    std::string chosen = Utf8Text(path);
    // The shell allocates this path with the COM allocator and leaves it to the caller, so it is
    // copied into a string before it is freed.
    CoTaskMemFree(path);
    return chosen;
}

std::optional<std::string> Win32FileDialog::ShowFolderBrowser() {
    // The older dialog, for a system without the one above.
    BROWSEINFOW info{};
    info.hwndOwner = ui_.Owner();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    if (list == nullptr) return std::nullopt;
    std::vector<wchar_t> path(kPathRoom, L'\0');
    const BOOL ok = SHGetPathFromIDListEx(list, path.data(), kPathRoom, GPFIDL_DEFAULT);
    // The item list belongs to the caller. Freeing it before the result is tested covers both
    // outcomes.
    CoTaskMemFree(list);
    if (!ok) return std::nullopt;
    return Utf8Text(path.data());
}

// A dialog made in memory: its template is words, each item's aligned to four bytes.
class Template {
  public:
    void Word(WORD w) { words_.push_back(w); }
    void Text(const std::wstring& text) {
        for (wchar_t c : text) Word(static_cast<WORD>(c));
        Word(0);
    }
    // Two words make four bytes, so an odd count gets one word of padding. In AskText the header
    // takes 26 words plus the title's length: a three-letter title gives 29 and is padded to 30, a
    // four-letter one needs nothing.
    void Align() {
        if (words_.size() % 2 != 0) Word(0);
    }
    void Dword(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
              const std::wstring& text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
        Word(id);
        // 0xFFFF announces a predefined class number instead of a class name. The zero after the
        // text says that no creation data follows.
        Word(0xFFFF);
        Word(cls);
        Text(text);
        Word(0);
    }
    // Points into words_, so it holds only until another word is added or the Template goes away.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    std::vector<WORD> words_;
};

constexpr WORD kButtonClass = 0x0080, kEditClass = 0x0081, kStaticClass = 0x0082;
constexpr WORD kPromptId = 100, kTextId = 101;

// Carries text both ways: the initial text in, the edited text out. Only OK writes to it.
struct TextQuestion {
    std::wstring text;
};

// Messages such as WM_SETFONT arrive before WM_INITDIALOG, while the stored pointer is still null;
// they fall to the default case, which does not touch it.
INT_PTR CALLBACK TextDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* question = reinterpret_cast<TextQuestion*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            question = reinterpret_cast<TextQuestion*>(lParam);
            SetDlgItemTextW(dialog, kTextId, question->text.c_str());
            // Selects the whole initial text, so that typing replaces it.
            SendDlgItemMessageW(dialog, kTextId, EM_SETSEL, 0, -1);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                HWND edit = GetDlgItem(dialog, kTextId);
                // One extra place takes the closing zero, then the string is cut to the count
                // really copied: "abc" is read into 4 places and ends with 3.
                std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
                text.resize(static_cast<std::size_t>(
                    GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
                question->text = text;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

// Shown only once the work has taken a while; Cancel asks the work to stop.
class Win32Progress : public ProgressBox {
  public:
    Win32Progress(MainWindow* window, HWND owner, std::wstring text, std::size_t total)
        : window_(window),
          owner_(owner),
          text_(std::move(text)),
          total_(total),
          start_(GetTickCount64()) {}
    ~Win32Progress() override {
        if (box_ != nullptr) {
            // The owner is enabled before the box is destroyed; otherwise Windows could not
            // activate it and might bring another program's window to the front.
            EnableWindow(owner_, TRUE);
            DestroyWindow(box_);
        }
    }
    Win32Progress(const Win32Progress&) = delete;
    Win32Progress& operator=(const Win32Progress&) = delete;

    bool Step(std::size_t done) override {
        // The time is looked at only here, so the box appears at the first step made 500
        // milliseconds or more after construction. Shorter work never shows it.
        if (box_ == nullptr && GetTickCount64() - start_ >= 500) Show();
        // Until the box stands in front of the disabled window, nothing is handled: a click
        // there must not start another command in the middle of this one.
        if (box_ == nullptr) return true;
        // The bar runs from 0 to 1000 whatever the total: 3 of 8 gives 375. A total of zero counts
        // as finished and avoids the division.
        const auto permille = total_ == 0 ? 1000 : static_cast<WPARAM>(done * 1000 / total_);
        SendMessageW(bar_, PBM_SETPOS, permille, 0);
        // A press of Cancel is handled inside this call, so the flag returned next already
        // reflects it.
        if (window_ != nullptr) window_->Pump();
        return !cancelled_;
    }

  private:
    static LRESULT CALLBACK Proc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32Progress*>(GetWindowLongPtrW(box, GWLP_USERDATA));
        if (self != nullptr &&
            (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL))) {
            // Only the flag is set. The box stays until the destructor runs, because the work goes
            // on until its caller sees Step return false.
            self->cancelled_ = true;
            return 0;
        }
        return DefWindowProcW(box, message, wParam, lParam);
    }

    void Show() {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"BankhaulProgress";
        // A second progress box registers the same name again; that call fails and the earlier
        // registration serves, so the result is not looked at.
        RegisterClassExW(&wc);
        const int dpi = window_ != nullptr ? window_->Dpi() : 96;
        RECT owner{};
        GetWindowRect(owner_, &owner);
        box_ = CreateWindowExW(WS_EX_DLGMODALFRAME, wc.lpszClassName, L"Bankhaul",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, owner.left + Scale(40, dpi),
                               owner.top + Scale(60, dpi), Scale(320, dpi), Scale(120, dpi), owner_,
                               nullptr, instance, nullptr);
        // Stored only after creation, so messages sent while the box is being made find no object
        // and get the default handling.
        SetWindowLongPtrW(box_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        HFONT font = window_ != nullptr ? window_->FontOf(Control::Label3) : nullptr;
        HWND label = CreateWindowExW(0, L"STATIC", text_.c_str(), WS_CHILD | WS_VISIBLE,
                                     Scale(10, dpi), Scale(10, dpi), Scale(290, dpi),
                                     Scale(16, dpi), box_, nullptr, instance, nullptr);
        bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, Scale(10, dpi),
                               Scale(30, dpi), Scale(290, dpi), Scale(16, dpi), box_, nullptr,
                               instance, nullptr);
        SendMessageW(bar_, PBM_SETRANGE32, 0, 1000);
        HWND cancel = CreateWindowExW(
            0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
            Scale(225, dpi), Scale(55, dpi), Scale(75, dpi), Scale(25, dpi), box_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
        for (HWND control : {label, cancel}) {
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
        // Disabling the owner makes the box act as modal although no modal loop runs; the
        // destructor enables it again.
        EnableWindow(owner_, FALSE);
        ShowWindow(box_, SW_SHOW);
    }

    MainWindow* window_;
    HWND owner_;
    std::wstring text_;
    std::size_t total_;
    ULONGLONG start_;
    HWND box_ = nullptr;
    HWND bar_ = nullptr;
    bool cancelled_ = false;
};

}  // namespace

// One set for the whole program, made at the first call. It is returned by reference, so what a
// test assigns stays in force until it is changed.
TestHooks& Hooks() {
    static TestHooks hooks;
    return hooks;
}

// Splits at each bar, then writes the parts in pairs: "Text|*.txt" becomes Text, zero, *.txt,
// zero, zero. A last part without a partner is dropped, and an empty filter gives just the closing
// zero.
std::wstring DialogFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::wstring out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        out += WideText(parts[i]);
        out += L'\0';
        out += WideText(parts[i + 1]);
        out += L'\0';
    }
    out += L'\0';
    return out;
}

std::string ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A path that does not fit fills the buffer and returns its full size, so the buffer is
        // doubled, 260 to 520 and on, until the count is smaller. A failed call returns 0 and so
        // gives an empty path.
        if (n < buffer.size()) return Utf8Text(std::wstring(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

HWND Win32Ui::Owner() const {
    return window_ != nullptr ? window_->Handle() : nullptr;
}

std::unique_ptr<FileDialog> Win32Ui::MakeFileDialog(DialogKind kind, const std::string& filter,
                                                    DialogDir currentDir) {
    return std::make_unique<Win32FileDialog>(*this, kind, filter, currentDir);
}

void Win32Ui::ErrorBox(const std::string& title, const std::string& text) {
    if (Hooks().errorBox) {
        Hooks().errorBox(title, text);
        return;
    }
    MessageBoxW(Owner(), WideText(text).c_str(), WideText(title).c_str(), MB_OK | MB_ICONSTOP);
}

// The message box has no details pane: the file the error concerns stands under the message,
// which keeps the box's title and first line as they are.
void Win32Ui::ShowError(const ErrorReport& report) {
    // An error hook receives only the title and the text; the details are left out.
    if (report.details.empty() || Hooks().errorBox) {
        ErrorBox(report.title, report.text);
        return;
    }
    MessageBoxW(Owner(), WideText(report.text + "\r\n\r\n" + report.details).c_str(),
                WideText(report.title).c_str(), MB_OK | MB_ICONSTOP);
}

bool Win32Ui::AskYesNo(const std::string& title, const std::string& question) {
    if (Hooks().askYesNo) return Hooks().askYesNo(title, question);
    // No is the default button, so a stray Enter does not agree. A box that cannot be shown also
    // counts as no.
    return MessageBoxW(Owner(), WideText(question).c_str(), WideText(title).c_str(),
                       MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
}

std::optional<std::string> Win32Ui::AskText(const std::string& title, const std::string& prompt,
                                            const std::string& initial) {
    if (Hooks().askText) return Hooks().askText(prompt, initial);
    // The order of the words is the format Windows reads: style, item count, place and size, menu,
    // class, title, font, then the items. The count must match the Item calls below, and the font
    // is read only because DS_SETFONT is in the style.
    Template t;
    t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.Dword(0);
    t.Word(4);  // items
    for (int v : {0, 0, 220, 62}) t.Word(static_cast<WORD>(v));
    t.Word(0);  // no menu
    t.Word(0);  // the dialog class
    t.Text(WideText(title));
    t.Word(8);
    t.Text(L"MS Shell Dlg");
    t.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 206, 10, kPromptId, kStaticClass, WideText(prompt));
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 206, 14, kTextId, kEditClass, L"");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 109, 41, 50, 14, IDOK, kButtonClass, L"OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 163, 41, 50, 14, IDCANCEL, kButtonClass, L"Cancel");
    // Lives on this stack frame, which is enough because the dialog call returns only after the
    // dialog has ended.
    TextQuestion question{WideText(initial)};
    const INT_PTR answer =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), Owner(), TextDialogProc,
                                reinterpret_cast<LPARAM>(&question));
    // An empty text confirmed with OK comes back as an empty string, which differs from the
    // nullopt of a cancel.
    if (answer != IDOK) return std::nullopt;
    return Utf8Text(question.text);
}

std::unique_ptr<ProgressBox> Win32Ui::ShowProgress(const std::string& text, std::size_t total) {
    return std::make_unique<Win32Progress>(window_, Owner(), WideText(text), total);
}

void Win32Ui::KeepResponsive() {
    if (beforePump) beforePump();
    if (window_ != nullptr) window_->Pump();
}

std::optional<std::string> Win32Ui::ReadSetting(const std::string& key) {
    HKEY settings = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Hooks().settingsKey.c_str(), 0, KEY_QUERY_VALUE,
                      &settings) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::wstring name = WideText(key);
    // A value of any type or length is read whole, then refused unless it is text.
    DWORD type = 0;
    DWORD bytes = 0;
    std::optional<std::string> value;
    // The first query fetches only type and size, so anything but REG_SZ or above 4096 bytes is
    // refused before room is made for it.
    if (RegQueryValueExW(settings, name.c_str(), nullptr, &type, nullptr, &bytes) ==
            ERROR_SUCCESS &&
        type == REG_SZ && bytes <= 4096) {
        // Room for one character more than stored keeps a zero at the end: 10 bytes get 6
        // characters. If the value has outgrown this by the second query, that query fails and no
        // value is returned.
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (RegQueryValueExW(settings, name.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(text.data()), &got) == ERROR_SUCCESS &&
            type == REG_SZ) {
            // Stored text need not end in a zero; what follows the first one is not part of it.
            text.resize(std::min<std::size_t>(got / sizeof(wchar_t), text.size()));
            text.resize(std::wcslen(text.c_str()));
            value = Utf8Text(text);
        }
    }
    RegCloseKey(settings);
    return value;
}

void Win32Ui::WriteSetting(const std::string& key, const std::string& value) {
    HKEY settings = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Hooks().settingsKey.c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &settings, nullptr) != ERROR_SUCCESS) {
        return;  // a setting not kept is no reason to trouble the user
    }
    const std::wstring text = WideText(value);
    // The size is in bytes and includes the closing zero, so "ab" is stored as 6 bytes.
    RegSetValueExW(settings, WideText(key).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(settings);
}

}  // namespace bh::win32
