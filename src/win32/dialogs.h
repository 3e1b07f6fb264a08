// What the form asks of the Windows window: the standard open, save and folder dialogs, the
// error box and the question as message boxes, a line of text, a progress box. Each can be
// answered by a test hook instead of a person.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "form/dialogs.h"

namespace bh::win32 {

class MainWindow;

// What a dialog would show, for the test hook to answer.
struct DialogRequest {
    DialogKind kind;
    std::string filter;    // "Description|pattern|..."
    std::string fileName;  // the name offered
};

// The hooks a test sets; unset, the real dialogs and boxes are shown.
struct TestHooks {
    // The path chosen, or none for a cancel; the dialog takes it as if the user confirmed it.
    std::function<std::optional<std::string>(const DialogRequest&)> dialog;
    std::function<void(const std::string& title, const std::string& text)> errorBox;
    std::function<bool(const std::string& title, const std::string& question)> askYesNo;
    std::function<std::optional<std::string>(const std::string& prompt, const std::string& initial)>
        askText;
    // A context menu of one item: whether it was chosen.
    std::function<bool(const std::string& item)> menu;
    // The key under HKEY_CURRENT_USER the settings are kept in; tests keep theirs apart.
    std::wstring settingsKey = L"Software\\Bankhaul";
};
TestHooks& Hooks();

// "Description|pattern|..." as the dialogs' filter: pairs of texts each ended by a zero, and
// one more zero at the end.
std::wstring DialogFilter(const std::string& filter);

// The running executable's full path.
std::string ExecutablePath();

// The form's questions and boxes on the Windows API, owned by the window once it is made.
class Win32Ui : public FormUi {
  public:
    void SetWindow(MainWindow* window) { window_ = window; }
    HWND Owner() const;

    std::unique_ptr<FileDialog> MakeFileDialog(DialogKind kind, const std::string& filter,
                                               DialogDir currentDir) override;
    void ErrorBox(const std::string& title, const std::string& text) override;
    void ShowError(const ErrorReport& report) override;
    bool AskYesNo(const std::string& title, const std::string& question) override;
    std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                       const std::string& initial) override;
    std::unique_ptr<ProgressBox> ShowProgress(const std::string& text, std::size_t total) override;
    void KeepResponsive() override;
    // Text values of the settings key (Hooks().settingsKey) in the registry.
    std::optional<std::string> ReadSetting(const std::string& key) override;
    void WriteSetting(const std::string& key, const std::string& value) override;

    // Called before the window handles its input in the middle of a command.
    std::function<void()> beforePump;

  private:
    MainWindow* window_ = nullptr;
};

}  // namespace bh::win32
