// What the form asks of the face it is shown in: file and folder dialogs, the error box, a
// question, a line of text, a progress box. Each face implements these with its own toolkit;
// tests implement them with scripted answers.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace bh {

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // Shows the dialog modally; true when the user confirmed a file, false when cancelled.
    virtual bool Execute() = 0;
    // The full path of the file last confirmed, or the name last set.
    virtual std::string FileName() const = 0;
    // The name offered the next time the dialog is shown. A folder dialog opens in it.
    virtual void SetFileName(const std::string& name) = 0;
};

// Folder: chooses an existing folder, whose path is the file name.
enum class DialogKind { Open, Save, Folder };

// Whether confirming a choice makes its folder the process's current directory, as the four
// tabs' dialogs do; the sound browser's keep out of it.
enum class DialogDir { Follow, Keep };

// Shown while a long piece of work runs; the face keeps handling its input meanwhile.
class ProgressBox {
  public:
    virtual ~ProgressBox() = default;
    // done of the total given at the start; false once the user asked to stop.
    virtual bool Step(std::size_t done) = 0;
};

// The file dialogs' filters, "Description|pattern;pattern|...". Each opens with its first pair
// (the one the window always had); the pairs after it show files that other tools name
// otherwise.
namespace filters {
inline constexpr const char* kRomImages =
    "V64 Files ( *.v64 )|*.v64|"
    "ROM images (*.z64 *.v64 *.n64 *.rom *.bin)|*.z64;*.v64;*.n64;*.rom;*.bin|"
    "All Files ( *.* )|*.*";
inline constexpr const char* kControlFiles = "Control Files ( *.ctl )|*.ctl|All Files ( *.* )|*.*";
// The Lib Ripper's and the Sample Extractor's, spelt as they always were.
inline constexpr const char* kTableFiles = "Tablel Files ( *.tbl )|*.tbl|All Files ( *.* )|*.*";
// The Sounds tab's.
inline constexpr const char* kBankTableFiles = "Table Files ( *.tbl )|*.tbl|All Files ( *.* )|*.*";
// The Sounds tab's Open: everything it shows.
inline constexpr const char* kBrowserFiles =
    "Images, Control Files and Sequence Banks|*.z64;*.v64;*.n64;*.rom;*.bin;*.ctl;*.sbk|"
    "ROM images (*.z64 *.v64 *.n64 *.rom *.bin)|*.z64;*.v64;*.n64;*.rom;*.bin|"
    "Control Files ( *.ctl )|*.ctl|Sequence Banks ( *.sbk )|*.sbk|All Files ( *.* )|*.*";
inline constexpr const char* kSequenceBanks =
    "Sequence Banks ( *.sbk )|*.sbk|All Files ( *.* )|*.*";
// What a rip writes: the one kind only.
inline constexpr const char* kSaveControlFile = "Control Files ( *.ctl )|*.ctl";
inline constexpr const char* kSaveTableFile = "Table Files ( *.tbl )|*.tbl";
inline constexpr const char* kSaveSoundFont = "SoundFont Files ( *.sf2 )|*.sf2";
// Bank Info's listing as text.
inline constexpr const char* kSaveListing = "Text Files ( *.txt )|*.txt|All Files ( *.* )|*.*";
}  // namespace filters

// What an error box shows: the title and the message as the window always showed them, and
// the details beneath: the file the error concerns, empty when it concerns none.
struct ErrorReport {
    std::string title;
    std::string text;
    std::string details;
    bool operator==(const ErrorReport&) const = default;
};

class FormUi {
  public:
    virtual ~FormUi() = default;

    // A file dialog of the kind, with a filter "Description|pattern|Description|pattern...".
    // Open accepts a name that does not exist yet (the command that opens it reports it), save
    // never asks before replacing a file (the form asks where it must), and each remembers the
    // name and filter of its last confirmation; a cancel changes neither.
    virtual std::unique_ptr<FileDialog> MakeFileDialog(DialogKind kind, const std::string& filter,
                                                       DialogDir currentDir) = 0;

    // The error box: stop icon, one OK button, modal, the report's details where the box
    // keeps further text. A face that has no place for them shows the box as it always was.
    virtual void ShowError(const ErrorReport& report) { ErrorBox(report.title, report.text); }
    // The box without details.
    virtual void ErrorBox(const std::string& title, const std::string& text) = 0;
    // A question with Yes and No; No is the default.
    virtual bool AskYesNo(const std::string& title, const std::string& question) = 0;
    // One line of text, offered with initial; none when cancelled.
    virtual std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                               const std::string& initial) = 0;
    // A modal progress box with a Cancel button, shown only once the work has taken a while.
    virtual std::unique_ptr<ProgressBox> ShowProgress(const std::string& text,
                                                      std::size_t total) = 0;
    // What the window keeps between runs, by key: the text last stored, none where nothing was
    // stored or the store cannot be read. A face without a store keeps nothing.
    virtual std::optional<std::string> ReadSetting(const std::string& /*key*/) {
        return std::nullopt;
    }
    virtual void WriteSetting(const std::string& /*key*/, const std::string& /*value*/) {}
    // Called now and then during a long search: the face handles what the user did meanwhile
    // (a click on Stop, a tab change, a repaint) and returns. The form ignores every other
    // event until the search ends.
    virtual void KeepResponsive() = 0;
};

}  // namespace bh
