// The window without a toolkit: the state of every control of the four working tabs, what each
// event does to it, and which dialog, question or error box it needs. A face (the Qt window,
// the Windows window) builds the controls from form/controls.h, shows this state, hands the
// user's clicks and checks to the event methods, and refreshes what the view hears changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/session.h"
#include "common/text.h"
#include "export/extract.h"
#include "export/instruments.h"
#include "form/controls.h"
#include "form/dialogs.h"
#include "form/sounds.h"
#include "rom/search.h"

namespace bh {

// The core functions behind the working commands. The form calls them through here so that
// a test can make one fail at a chosen point.
struct CoreCommands {
    // Both searches give the image's byte order through their last argument.
    std::function<int32_t(Session&, const std::string&, const LineSink&, int32_t*)> SearchImage;
    // The exact search hands over each bank's numbers, so that the form keeps why a table was
    // only assumed; the form writes the lines.
    std::function<int32_t(const std::string&, const FoundBankSink&, int32_t*)> FindBanksExact;
    std::function<void(const std::string&, const std::string&, int64_t, int32_t, int32_t)>
        CopyRomStretch;
    std::function<void(Session&, const std::string&, const LineSink&)> ListControlFile;
    std::function<int32_t(Session&, const std::string&, const std::string&, const ExtractOptions&,
                          const ExtractSinks&)>
        ExtractSamples;
    std::function<int32_t(const std::string&, const std::string&, const std::string&,
                          const InstrumentOptions&, const InstrumentSinks&)>
        ExportSoundFont;

    CoreCommands();
};

// What a face hears from the form: which control to show anew. Lists say more, so that a face
// adding lines one by one never redraws the whole list.
class FormView {
  public:
    virtual ~FormView() = default;
    // Show the control's whole state again (texts, enabled, checked, every line, selection).
    virtual void Changed(Control control) = 0;
    // Lines from first on were added to the list's end; the lines before, the selection and
    // the current line are as they were.
    virtual void LinesAdded(Control list, std::size_t first) = 0;
    // One line's text changed; the others, the selection and the current line did not.
    virtual void LineChanged(Control list, std::size_t line) = 0;
    // Only the selection and the current line changed, and the current line is to be seen.
    virtual void SelectionChanged(Control list) { Changed(list); }
};

// The window's size between runs: its client area in pixels at 96 dpi as it is when not
// maximised, and whether it was maximised.
struct WindowSize {
    int width = kClientWidth;
    int height = kClientHeight;
    bool maximised = false;
    bool operator==(const WindowSize&) const = default;
};

class MainForm {
  public:
    // The dialogs, questions and error boxes come from ui, which must outlive the form.
    explicit MainForm(FormUi& ui);
    ~MainForm();
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    void SetView(FormView* view);
    // The program's path, whose name titles the error box.
    void SetProgramPath(const std::string& path) { programPath_ = path; }

    // Events as the face hands them over. Each runs its handler through Run: an error ends it
    // where it stands and goes to the error box. While a search runs, only a click on Search
    // (which then reads "Stop") and tab changes are taken; everything else is ignored.
    void Click(Control button);
    void SetChecked(Control box, bool checked);  // check boxes, and a format button turned on
    void SetSelection(Control list, std::vector<uint8_t> selected);
    void SetCurrentLine(Control list, int line);
    void SetTab(int tab);
    // What the user typed into an Input (Bank Info's find box); the face shows it already.
    void SetEditText(Control input, const std::string& text);
    // Bank Info's Find: the next line (or the previous one) after the current line that holds
    // the find box's text, whatever its case, going round past the end (or the start). The
    // line found is selected and current; the note says when the search went round, or that
    // nothing holds the text.
    void Find(bool backwards);
    // The context menu of a found-bank line: whether it offers "Table at…", and its choice.
    bool CanSetTableAt(std::size_t line) const;
    void TableAt(std::size_t line);

    // The files named on the command line, as if chosen in the dialogs: a ROM image, or a
    // control file and optionally its table file (a table file alone, with the control file
    // beside it). Returns what is wrong with the arguments, or an empty text.
    std::string OpenFromCommandLine(const std::vector<std::string>& args);

    // Files dropped on the window open as the command line opens them: a ROM image on the
    // "Lib Ripper" tab, a control file on "Bank Info", "Sample Extractor" and "Sounds" (with
    // the table dropped with it, in either order, or else the one beside it). Whether the
    // files make such a set and the window takes them now (not while a search runs).
    bool CanOpenDropped(const std::vector<std::string>& paths) const;
    // Opens them; returns whether it did. The tab shown stays in front when they opened on it,
    // else the command line's tab comes forward.
    bool OpenDropped(const std::vector<std::string>& paths);

    // What a list line's tooltip says, asked for when the face is about to show it: an exact
    // line whole (it runs past the list's width), with why its table was only assumed; a
    // Status line whole. Empty for none.
    std::string LineToolTip(Control list, std::size_t line) const;

    // The size the window had when it was last closed, never less than the default; the
    // default when none was kept or what was kept cannot be read, so that a damaged store
    // never keeps the window from opening.
    WindowSize StoredWindowSize() const;
    void StoreWindowSize(const WindowSize& size);

    // Runs a handler; an error ends it where it stands and is shown in the error box, so every
    // control keeps the state the handler had given it up to the error. Returns whether it ran
    // to its end.
    bool Run(const std::function<void()>& handler);

    // The handlers, which throw; Click and SetChecked run them through Run.
    void OpenRomBtnClick();
    void SearchBtnClick();
    void RipBtnClick();
    // Every selected bank into one folder, asked for once, with the names Rip offers.
    void RipFolderBtnClick();
    void OpenCtlBtnClick();
    void ViewInstBtnClick();
    // The bank listed by View as a SoundFont, after the table file and the SoundFont's name.
    void ExportInstBtnClick();
    // The listing as shown, as a text file: the bytes info prints for the same control file.
    void SaveInfoBtnClick();
    void OpenCtlBtn2Click();
    void OpenTblBtnClick();
    // The folder Create writes into.
    void OutFolderBtnClick();
    void CreateSmpBtnClick();

    // The state of every control; a face reads it, only the form writes it.
    int currentTab = 0;

    EditState RomFile;
    ListState SoundPos;
    ButtonState OpenRomBtn;
    ButtonState RipBtn;
    ButtonState SearchBtn;
    NoteState RipInfo;
    CheckState ExactRip;
    ButtonState RipFolderBtn;

    EditState CtlFile;
    ButtonState OpenCtlBtn;
    ListState BankInfo;
    ButtonState ExportInstBtn;
    ButtonState ViewInstBtn;
    NoteState ExportInfo;
    EditState FindText;
    ButtonState SaveInfoBtn;

    EditState CtlFile2;
    ButtonState OpenCtlBtn2;
    EditState TblFile;
    ButtonState OpenTblBtn;
    ListState Status;
    CheckState MakeDir;
    CheckState CreaWav;
    CheckState CreaAif;
    CheckState CreaRaw;
    ButtonState CreateSmpBtn;
    CheckState Decode;
    CheckState Drums;
    EditState OutFolder;
    ButtonState OutFolderBtn;

    // The state of a control by its name: null when it has none of that kind.
    const EditState* Edit(Control control) const;
    const ButtonState* Button(Control control) const;
    const CheckState* Check(Control control) const;
    const NoteState* Note(Control control) const;
    const ListState* List(Control control) const;
    // The Sounds tab's drop-down lists.
    const ChoiceState* Choice(Control control) const;
    // A line chosen in one of them.
    void Choose(Control control, int item);

    // Made by the ui in the constructor; tests put scripted ones in.
    std::unique_ptr<FileDialog> OpenRomDlg;
    // Shared by the "Bank Info" and "Sample Extractor" tabs, so each offers the other's choice.
    std::unique_ptr<FileDialog> OpenCtlDlg;
    std::unique_ptr<FileDialog> SaveCtlDlg;
    std::unique_ptr<FileDialog> SaveTblDlg;
    std::unique_ptr<FileDialog> OpenTblDlg;
    std::unique_ptr<FileDialog> SaveSf2Dlg;
    std::unique_ptr<FileDialog> SaveInfoDlg;  // the listing's Save As…
    std::unique_ptr<FileDialog> RipDirDlg;    // "Rip to Folder…"
    std::unique_ptr<FileDialog> OutDirDlg;    // Sample Extractor's output folder

    Session session;
    // Set by every search; the rip that follows converts with it.
    int32_t ByteOrderMode = 0;
    CoreCommands core;
    // "Sounds"
    SoundsForm sounds;

    bool Searching() const { return searching_; }

  private:
    void Changed(Control control);
    void LinesAdded(Control list, std::size_t first);
    ListState& MutableList(Control list);
    void ClearList(Control list);
    void AddLine(Control list, const std::string& line);
    void SetNote(Control control, NoteState note);
    void SetEnabled(ButtonState& button, Control control, bool enabled);
    void SetEdit(EditState& edit, Control control, const std::string& text);
    void SetFormat(Control format);
    void DecodeToggled(bool checked);
    std::string DefaultOutFolder() const;
    void RefreshOutFolder();
    void ShowRipped(const std::vector<std::string>& written,
                    const std::vector<std::string>& notWritten);
    void ShowExported(const std::string& file, const std::vector<std::string>& presets,
                      const std::vector<std::string>& leftOut);
    std::vector<std::size_t> SelectedBanks() const;
    void TableAtLine(std::size_t line);
    void FindInListing(bool backwards);
    // What a list of files opens: an image, or a control file with its table or without.
    struct FilesToOpen {
        std::string image;
        std::string ctl;
        std::string tbl;
    };
    static std::optional<FilesToOpen> ReadFilesToOpen(const std::vector<std::string>& args);
    // The same for a drop, whose pair may come in either order.
    static std::optional<FilesToOpen> ReadDroppedFiles(const std::vector<std::string>& paths);
    // Opens them on every tab that takes them; returns the tabs, first the one the command
    // line shows.
    std::vector<int> OpenFiles(const FilesToOpen& files);
    // The warning for a control file that does not begin as a bank file does, or nothing.
    NoteState NotBankFileNote(const std::string& ctlPath) const;

    FormUi& ui_;
    FormView* view_ = nullptr;
    std::string programPath_;
    bool searching_ = false;
    bool stopAsked_ = false;
    // The format chosen before Decode forced WAV, given back when Decode is cleared.
    Control formatBeforeDecode_ = Control::Count;
    // Set once the user chose Create's folder; until then it follows the table and Make Dirs.
    bool outFolderChosen_ = false;
    // Why the table of an assumed line was only assumed, by line, where the search said.
    std::map<std::size_t, std::string> tableReasons_;
};

}  // namespace bh
