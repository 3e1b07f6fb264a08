/*
 * Carries out the window's commands and holds the state a face draws. Clicks, toggles, typed text
 * and dropped files come in; the form changes its own state first and then tells the view which
 * control to read again. Commands go through Run, which turns a throw into an error box. Core
 * functions send their output line by line through sinks into the list boxes, and a rip later
 * parses those same lines as its input. The enabled buttons set the order of steps: image, search,
 * rip; control file, view, export; control file, table, create. While a search runs, searching_
 * holds other commands off, since the face delivers events from inside it.
 */
#include "form/main_form.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "bank/listing.h"
#include "bank/records.h"
#include "common/error.h"
#include "common/file.h"
#include "common/path.h"
#include "export/sf2.h"
#include "rom/exact.h"
#include "rom/rip.h"
#include "rom/search.h"

namespace bh {

// Binds each command to the library function of the same name, so the form calls them through core
// and another function can be put in a member's place. The casts spell out the full signature,
// which settles the overload where a name has several.
CoreCommands::CoreCommands()
    : SearchImage(bh::SearchImage),
      FindBanksExact(static_cast<int32_t (*)(const std::string&, const FoundBankSink&, int32_t*)>(
          bh::FindBanksExact)),
      CopyRomStretch(bh::CopyRomStretch),
      ListControlFile(bh::ListControlFile),
      ExtractSamples(bh::ExtractSamples),
      ExportSoundFont(
          static_cast<int32_t (*)(const std::string&, const std::string&, const std::string&,
                                  const InstrumentOptions&, const InstrumentSinks&)>(
              bh::ExportSoundFont)) {}

namespace {

// The two endings by which LineToolTip tells a guessed table place from one given by hand. They
// are compared byte for byte, leading space included, so they have to stay as the lines carry
// them.
constexpr const char* kAssumedSuffix = " (assumed)";
constexpr const char* kSetSuffix = " (set)";

// Thrown from the search's line sink when the user clicked Stop; the lines found so far stay.
struct SearchStopped {};

// The size test comes first because the subtraction is unsigned: with a text shorter than the
// ending it would wrap to a huge position and compare would throw.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The caption is taken from the table of places, the same text SearchBtnClick puts back after a
// search.
ButtonState MakeButton(Control control, bool enabled, std::string toolTip = {}) {
    return ButtonState{PlaceOf(control).text, enabled, std::move(toolTip)};
}

// File names without their folders, for the narrow notes: two paths give "a.ctl, a.tbl". The full
// paths go into the tooltip through Lines.
std::string Names(const std::vector<std::string>& paths) {
    std::string names;
    for (const std::string& path : paths) {
        if (!names.empty()) names += ", ";
        names += FileNameOf(path);
    }
    return names;
}

// A break goes in only before a further line, so the text ends without one and a caller can append
// to it. No lines give an empty text, which ShowRipped tests for.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// The singular is for exactly 1: "1 bank", but "0 banks" and "2 banks".
std::string Count(std::size_t n, const char* one, const char* many) {
    return Dec(static_cast<int64_t>(n)) + " " + (n == 1 ? one : many);
}

// The key the window's size is kept under. The value is width, "x" and height, with kMaximised
// behind it when it applies: "800x600 maximised".
constexpr const char* kSizeSetting = "window/size";
constexpr const char* kMaximised = " maximised";
// No screen is this wide; a larger number is damage, not a size.
constexpr int kLargestSide = 16384;

// A side of the stored size: digits only, at most the largest side.
std::optional<int> SideOf(std::string_view text) {
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // has to be compared too: "800px" reads 800 but is refused. A number too large for int comes
    // back as an error, and a minus sign, which from_chars takes, is refused by hand.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        text.front() == '-' || text.front() == '+' || value > kLargestSide) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Reads back what StoreWindowSize wrote. Nothing stored, no "x" or a side SideOf refuses gives a
// default WindowSize, and the maximised mark is dropped with it, so a damaged text is never used
// in part.
WindowSize MainForm::StoredWindowSize() const {
    const std::optional<std::string> stored = ui_.ReadSetting(kSizeSetting);
    if (!stored) return {};
    std::string_view text = *stored;
    WindowSize size;
    // The mark is cut off before the sides are read, as SideOf accepts nothing behind the digits
    // of the height.
    if (EndsWith(*stored, kMaximised)) {
        size.maximised = true;
        text.remove_suffix(std::string_view(kMaximised).size());
    }
    // The first "x" divides the text, so "800x600x2" leaves "600x2" for the height and the whole
    // is refused.
    const std::size_t by = text.find('x');
    if (by == std::string_view::npos) return {};
    const std::optional<int> width = SideOf(text.substr(0, by));
    const std::optional<int> height = SideOf(text.substr(by + 1));
    if (!width || !height) return {};
    // A side below the smallest client area is raised, not refused: "300x900" comes back as 395 by
    // 900.
    size.width = std::max(*width, kClientWidth);
    size.height = std::max(*height, kClientHeight);
    return size;
}

// Both bounds matter for the way back: a side above kLargestSide would be refused by SideOf, and
// the next start would lose the whole size rather than get a smaller one.
void MainForm::StoreWindowSize(const WindowSize& size) {
    const int width = std::clamp(size.width, kClientWidth, kLargestSide);
    const int height = std::clamp(size.height, kClientHeight, kLargestSide);
    ui_.WriteSetting(kSizeSetting,
                     Dec(width) + "x" + Dec(height) + (size.maximised ? kMaximised : ""));
}

// Sets the state the window opens with, writing the members directly, as no view is told of
// anything here. Buttons that need a file or a result start disabled, and the handler that
// supplies it enables them. sounds is built from the parameter rather than from ui_, so the order
// in which the two members are initialised does not matter.
MainForm::MainForm(FormUi& ui) : sounds(ui), ui_(ui) {
    RomFile = {};
    OpenRomBtn = MakeButton(Control::OpenRomBtn, true);
    RipBtn = MakeButton(Control::RipBtn, false);
    SearchBtn = MakeButton(Control::SearchBtn, false);
    // Exact by default: the fixed measure takes the table to follow the control data, which
    // real images often do not.
    ExactRip.checked = true;
    ExactRip.toolTip =
        "Checked: each bank measured record by record and its table found where it lies, as "
        "the lines' \"Table at\" says; Rip copies exactly that. Unchecked: the fixed measure, "
        "the table taken to follow the control data";
    RipFolderBtn = MakeButton(Control::RipFolderBtn, false,
                              "Write every selected bank into one folder, with the names Rip "
                              "offers");

    OpenCtlBtn = MakeButton(Control::OpenCtlBtn, true);
    ExportInstBtn = MakeButton(Control::ExportInstBtn, false);
    ViewInstBtn = MakeButton(Control::ViewInstBtn, false);
    // An EditState starts disabled, which suits the path fields; this one is typed into and has to
    // be turned on.
    FindText.enabled = true;
    FindText.toolTip =
        "Find in the listing: Enter or F3 the next line, Shift+Enter or Shift+F3 the one before";
    SaveInfoBtn = MakeButton(Control::SaveInfoBtn, false,
                             "Save the listing as a text file, as bankhaul-cli info prints it");

    OpenCtlBtn2 = MakeButton(Control::OpenCtlBtn2, true);
    OpenTblBtn = MakeButton(Control::OpenTblBtn, false);
    CreateSmpBtn = MakeButton(Control::CreateSmpBtn, false);
    // One of the three formats has to be checked from the start, since SetFormat and SetChecked
    // only move the check from one to another.
    CreaWav.checked = true;
    Decode.toolTip =
        "Decode the samples into playable 16-bit PCM WAV files, as extract --decode does";
    Drums.toolTip = "Also write the bank's percussion instrument, as Perc / Sound_P_J";
    OutFolderBtn = MakeButton(Control::OutFolderBtn, true, "Choose the folder Create writes into");
    OutFolder.toolTip = "The folder Create writes into";
    // TblFile is still empty here, so this is the current directory.
    OutFolder.text = DefaultOutFolder();

    // The dialogs are made once and kept, because each remembers its last name. Two serve more
    // than one tab: OpenCtlDlg opens control files for Bank Info and for the Sample Extractor, and
    // OpenTblDlg asks for the table both there and in the SoundFont export.
    OpenRomDlg = ui_.MakeFileDialog(DialogKind::Open, filters::kRomImages, DialogDir::Follow);
    OpenCtlDlg = ui_.MakeFileDialog(DialogKind::Open, filters::kControlFiles, DialogDir::Follow);
    SaveCtlDlg = ui_.MakeFileDialog(DialogKind::Save, filters::kSaveControlFile, DialogDir::Follow);
    SaveTblDlg = ui_.MakeFileDialog(DialogKind::Save, filters::kSaveTableFile, DialogDir::Follow);
    OpenTblDlg = ui_.MakeFileDialog(DialogKind::Open, filters::kTableFiles, DialogDir::Follow);
    SaveSf2Dlg = ui_.MakeFileDialog(DialogKind::Save, filters::kSaveSoundFont, DialogDir::Follow);
    SaveInfoDlg = ui_.MakeFileDialog(DialogKind::Save, filters::kSaveListing, DialogDir::Follow);
    // A folder's own folder is not where the user is: these leave the current one alone.
    RipDirDlg = ui_.MakeFileDialog(DialogKind::Folder, "", DialogDir::Keep);
    OutDirDlg = ui_.MakeFileDialog(DialogKind::Folder, "", DialogDir::Keep);
}

MainForm::~MainForm() = default;

// The view is not owned and may be null, which Changed and LinesAdded test for. The form announces
// nothing at this point, so a face that attaches has to read the present state itself.
void MainForm::SetView(FormView* view) {
    view_ = view;
    sounds.SetView(view);
}

// Carries only the control's name; the face fetches the new state through Edit, Button, Check,
// Note, List or Choice. The state must therefore be written before the call.
void MainForm::Changed(Control control) {
    if (view_ != nullptr) view_->Changed(control);
}

// Says that the lines from first to the end are new and the ones before it untouched, so a face
// can append them without building the list again.
void MainForm::LinesAdded(Control list, std::size_t first) {
    if (view_ != nullptr) view_->LinesAdded(list, first);
}

// Null for a control that is no edit field of the form. The pointer leads into the form itself, so
// it stays good as long as the form does and shows later changes.
const EditState* MainForm::Edit(Control control) const {
    switch (control) {
        case Control::RomFile:
            return &RomFile;
        case Control::CtlFile:
            return &CtlFile;
        case Control::CtlFile2:
            return &CtlFile2;
        case Control::TblFile:
            return &TblFile;
        case Control::OutFolder:
            return &OutFolder;
        case Control::FindText:
            return &FindText;
        default:
            return nullptr;
    }
}

// The last four live in sounds and are handed out from there, so a face need not know which object
// keeps a button's state. A new button needs a case here and one in Click.
const ButtonState* MainForm::Button(Control control) const {
    switch (control) {
        case Control::OpenRomBtn:
            return &OpenRomBtn;
        case Control::RipBtn:
            return &RipBtn;
        case Control::SearchBtn:
            return &SearchBtn;
        case Control::RipFolderBtn:
            return &RipFolderBtn;
        case Control::OpenCtlBtn:
            return &OpenCtlBtn;
        case Control::ExportInstBtn:
            return &ExportInstBtn;
        case Control::ViewInstBtn:
            return &ViewInstBtn;
        case Control::SaveInfoBtn:
            return &SaveInfoBtn;
        case Control::OpenCtlBtn2:
            return &OpenCtlBtn2;
        case Control::OpenTblBtn:
            return &OpenTblBtn;
        case Control::CreateSmpBtn:
            return &CreateSmpBtn;
        case Control::OutFolderBtn:
            return &OutFolderBtn;
        case Control::SoundOpenBtn:
            return &sounds.SoundOpenBtn;
        case Control::PlayBtn:
            return &sounds.PlayBtn;
        case Control::StopBtn:
            return &sounds.StopBtn;
        case Control::SoundExportBtn:
            return &sounds.SoundExportBtn;
        default:
            return nullptr;
    }
}

// SetChecked relies on the null for other controls to ignore a toggle that is not one of these
// boxes.
const CheckState* MainForm::Check(Control control) const {
    switch (control) {
        case Control::ExactRip:
            return &ExactRip;
        case Control::MakeDir:
            return &MakeDir;
        case Control::CreaWav:
            return &CreaWav;
        case Control::CreaAif:
            return &CreaAif;
        case Control::CreaRaw:
            return &CreaRaw;
        case Control::Decode:
            return &Decode;
        case Control::Drums:
            return &Drums;
        default:
            return nullptr;
    }
}

// SetNote uses the result without testing it, so a note has to be listed here before anything can
// be written into it.
const NoteState* MainForm::Note(Control control) const {
    switch (control) {
        case Control::RipInfo:
            return &RipInfo;
        case Control::ExportInfo:
            return &ExportInfo;
        case Control::SoundFiles:
            return &sounds.SoundFiles;
        case Control::SoundNote:
            return &sounds.SoundNote;
        default:
            return nullptr;
    }
}

// The single place that ties a list box to its state: MutableList goes through it too.
// SetSelection and SetCurrentLine test for null before they write.
const ListState* MainForm::List(Control control) const {
    switch (control) {
        case Control::SoundPos:
            return &SoundPos;
        case Control::BankInfo:
            return &BankInfo;
        case Control::Status:
            return &Status;
        default:
            return nullptr;
    }
}

// The choices all belong to the Sounds tab; Choose passes the user's pick on to the same object.
const ChoiceState* MainForm::Choice(Control control) const {
    switch (control) {
        case Control::SongBank:
            return &sounds.SongBank;
        case Control::LoopChoice:
            return &sounds.LoopChoice;
        case Control::FadeChoice:
            return &sounds.FadeChoice;
        case Control::ExportChoice:
            return &sounds.ExportChoice;
        default:
            return nullptr;
    }
}

// item goes on unchecked, so its range is for sounds to judge; Run shows whatever it throws.
void MainForm::Choose(Control control, int item) {
    Run([&] { sounds.Choose(control, item); });
}

// Takes the const off List's answer so that the switch exists once. The state is a member of this
// non-const form, so writing to it is allowed. list must be one that List knows, as null would be
// dereferenced.
ListState& MainForm::MutableList(Control list) {
    return const_cast<ListState&>(*List(list));
}

// Drops the lines together with their selection and current line, so no index of the old content
// survives. For the listing, Save As goes off as well, and the next AddLine turns it on again.
void MainForm::ClearList(Control list) {
    ListState& state = MutableList(list);
    state = ListState{};
    Changed(list);
    if (list == Control::BankInfo) SetEnabled(SaveInfoBtn, Control::SaveInfoBtn, false);
}

// Appends to lines and selected together: the two must stay equally long, as the selection is
// looked up by line number. Only the added line is announced, which keeps the cost per line level
// in a long listing.
void MainForm::AddLine(Control list, const std::string& line) {
    ListState& state = MutableList(list);
    state.lines.push_back(line);
    state.selected.push_back(0);
    LinesAdded(list, state.lines.size() - 1);
    // What a View listed before an error is there to be saved too.
    if (list == Control::BankInfo && !SaveInfoBtn.enabled) {
        SetEnabled(SaveInfoBtn, Control::SaveInfoBtn, true);
    }
}

// The comparison takes in the tooltip as well as the text, so a face is told only of a real
// change. Passing {} empties the note.
void MainForm::SetNote(Control control, NoteState note) {
    NoteState& state = const_cast<NoteState&>(*Note(control));
    if (state == note) return;
    state = std::move(note);
    Changed(control);
}

// button and control must name the same button, since one is written and the other announced. The
// notice goes out even when the value was the same.
void MainForm::SetEnabled(ButtonState& button, Control control, bool enabled) {
    button.enabled = enabled;
    Changed(control);
}

// edit and control must belong together, as in SetEnabled. Only the text changes; the tooltip and
// the enabled state stay.
void MainForm::SetEdit(EditState& edit, Control control, const std::string& text) {
    edit.text = text;
    Changed(control);
}

// The frame around a command: true when the handler came to its end, false when it threw and the
// error box was shown. Handlers need no error handling of their own unless, as the search does,
// they have something to put right first. What a handler changed before the throw stays changed.
bool MainForm::Run(const std::function<void()>& handler) {
    std::string text;
    std::string path;
    try {
        handler();
        RefreshOutFolder();
        return true;
    } catch (...) {
        // Whatever was thrown ends the command the same way: an exception must never unwind
        // into the face's event loop, which would end the program.
        text = ErrorText(std::current_exception());
        // Both texts are taken inside the catch block, because current_exception gives the
        // exception only while it is being handled; the box is shown after the block.
        path = ErrorPath(std::current_exception());
    }
    // A failed command may have confirmed a dialog before it threw and so moved the current
    // directory, which the folder shown can depend on.
    RefreshOutFolder();
    // The message stays as the window always gave it; the file it concerns goes beneath.
    ui_.ShowError({ErrorBoxTitle(programPath_), text, path});
    return false;
}

// Finds the handler for a button and runs it under Run. The form's own commands share the call at
// the end, while those of the Sounds tab go to sounds. While a search runs the face still delivers
// clicks from within KeepResponsive; a second command started there would change the image path or
// the lists beneath the search.
void MainForm::Click(Control button) {
    if (searching_) {
        // The one click a search takes is the one that stops it.
        if (button == Control::SearchBtn) stopAsked_ = true;
        return;
    }
    void (MainForm::*handler)() = nullptr;
    switch (button) {
        case Control::OpenRomBtn:
            handler = &MainForm::OpenRomBtnClick;
            break;
        case Control::SearchBtn:
            handler = &MainForm::SearchBtnClick;
            break;
        case Control::RipBtn:
            handler = &MainForm::RipBtnClick;
            break;
        case Control::RipFolderBtn:
            handler = &MainForm::RipFolderBtnClick;
            break;
        case Control::OpenCtlBtn:
            handler = &MainForm::OpenCtlBtnClick;
            break;
        case Control::ViewInstBtn:
            handler = &MainForm::ViewInstBtnClick;
            break;
        case Control::ExportInstBtn:
            handler = &MainForm::ExportInstBtnClick;
            break;
        case Control::SaveInfoBtn:
            handler = &MainForm::SaveInfoBtnClick;
            break;
        case Control::OpenCtlBtn2:
            handler = &MainForm::OpenCtlBtn2Click;
            break;
        case Control::OpenTblBtn:
            handler = &MainForm::OpenTblBtnClick;
            break;
        case Control::OutFolderBtn:
            handler = &MainForm::OutFolderBtnClick;
            break;
        case Control::CreateSmpBtn:
            handler = &MainForm::CreateSmpBtnClick;
            break;
        case Control::SoundOpenBtn:
            Run([this] { sounds.OpenClick(); });
            return;
        case Control::PlayBtn:
            Run([this] { sounds.PlayClick(); });
            return;
        case Control::StopBtn:
            Run([this] { sounds.StopClick(); });
            return;
        case Control::SoundExportBtn:
            Run([this] { sounds.ExportClick(); });
            return;
        // Returns rather than breaks, so handler is set whenever the call below is reached.
        default:
            return;
    }
    Run([this, handler] { (this->*handler)(); });
}

// Takes a toggle from the face. For most boxes it stores the value and announces it; the formats
// exclude one another, Decode changes the format buttons, and Make Dirs can change the output
// folder.
void MainForm::SetChecked(Control box, bool checked) {
    const CheckState* state = Check(box);
    if (state == nullptr) return;
    // Changed is sent although nothing changed here, so that a face whose box already shows the
    // click reads the kept state again.
    if (searching_ && box == Control::ExactRip) {
        // The search under way keeps the measure it started with.
        Changed(box);
        return;
    }
    CheckState& mutableState = const_cast<CheckState&>(*state);
    switch (box) {
        // A request to turn a format off is dropped; otherwise none of the three might be left
        // checked.
        case Control::CreaWav:
        case Control::CreaAif:
        case Control::CreaRaw:
            // A format is chosen by turning it on; the other two go off.
            if (checked) SetFormat(box);
            return;
        case Control::Decode:
            // This test is needed for more than thrift: a second "on" would run DecodeToggled
            // again, which would then remember WAV, the format it forced itself, and lose the
            // user's choice.
            if (Decode.checked == checked) return;
            Decode.checked = checked;
            Changed(box);
            DecodeToggled(checked);
            return;
        default:
            if (mutableState.checked == checked) return;
            mutableState.checked = checked;
            Changed(box);
            // DefaultOutFolder depends on this box, so the folder shown has to follow it.
            if (box == Control::MakeDir) RefreshOutFolder();
            return;
    }
}

// Checks one format and clears the others, and tells the face only of those that changed: going
// from WAV to raw sends two notices, choosing WAV again sends none. The pairs hold pointers, so
// the writes reach the form's members.
void MainForm::SetFormat(Control format) {
    for (auto [control, state] :
         {std::pair{Control::CreaWav, &CreaWav}, std::pair{Control::CreaAif, &CreaAif},
          std::pair{Control::CreaRaw, &CreaRaw}}) {
        const bool on = control == format;
        if (state->checked == on) continue;
        state->checked = on;
        Changed(control);
    }
}

// With AIFF chosen, turning Decode on remembers CreaAif, checks WAV and disables the other two;
// turning it off checks AIFF again and enables both. Control::Count in formatBeforeDecode_ means
// that nothing is remembered.
void MainForm::DecodeToggled(bool checked) {
    // Decoding writes WAV files only: the other formats are greyed while it is on, and the
    // choice made before comes back when it is cleared.
    if (checked) {
        // Read before SetFormat below, which clears the very check it looks for.
        formatBeforeDecode_ = CreaAif.checked   ? Control::CreaAif
                              : CreaRaw.checked ? Control::CreaRaw
                                                : Control::CreaWav;
        SetFormat(Control::CreaWav);
    } else if (formatBeforeDecode_ != Control::Count) {
        SetFormat(formatBeforeDecode_);
        formatBeforeDecode_ = Control::Count;
    }
    CreaAif.enabled = !checked;
    CreaRaw.enabled = !checked;
    Changed(Control::CreaAif);
    Changed(Control::CreaRaw);
}

// Takes over the selection the face reports, and sends no notice back because it came from there.
// The resize keeps one entry per line: missing ones count as not selected, surplus ones are cut
// off.
void MainForm::SetSelection(Control list, std::vector<uint8_t> selected) {
    if (List(list) == nullptr) return;
    ListState& state = MutableList(list);
    selected.resize(state.lines.size(), 0);
    state.selected = std::move(selected);
}

// A line outside the list becomes -1, meaning none: in a list of three lines, 2 is kept and 3 is
// not. FindInListing relies on this when it uses the current line as an index.
void MainForm::SetCurrentLine(Control list, int line) {
    if (List(list) == nullptr) return;
    ListState& state = MutableList(list);
    state.current = line >= 0 && static_cast<std::size_t>(line) < state.lines.size() ? line : -1;
}

// Only the search text can be typed. No notice is sent, as the text comes from the field that
// shows it.
void MainForm::SetEditText(Control input, const std::string& text) {
    if (input == Control::FindText) FindText.text = text;
}

// Ignored while a search runs, like the other commands, and otherwise run under Run.
void MainForm::Find(bool backwards) {
    if (searching_) return;
    Run([this, backwards] { FindInListing(backwards); });
}

// Looks through the listing once, starting beside the current line, wrapping at the end and trying
// the current line last. A hit becomes the one selected line and the current one, so a repeated
// call moves on from there. An empty search text or an empty listing does nothing and leaves the
// note as it is.
void MainForm::FindInListing(bool backwards) {
    const std::vector<std::string>& lines = BankInfo.lines;
    if (FindText.text.empty() || lines.empty()) return;
    // Folds the letters A to Z only. Other bytes stay as they are, so an accented letter is found
    // only in the case it was typed in.
    auto lower = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    };
    const std::string wanted = lower(FindText.text);
    const std::size_t count = lines.size();
    // From the line after the current one (before it, backwards), round to the current one.
    const bool fromCurrent = BankInfo.current >= 0;
    // Without a current line the start is set so that the first step lands on the first line
    // forwards, (count - 1 + 1) % count = 0, and on the last one backwards, count - 1.
    const std::size_t start =
        fromCurrent ? static_cast<std::size_t>(BankInfo.current) : (backwards ? 0 : count - 1);
    const std::string quoted = "\"" + FindText.text + "\"";
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t line =
            backwards ? (start + count - step % count) % count : (start + step) % count;
        if (lower(lines[line]).find(wanted) == std::string::npos) continue;
        // Replaces the whole selection, whatever the user had marked, so that only the hit stands
        // out.
        BankInfo.selected.assign(count, 0);
        BankInfo.selected[line] = 1;
        BankInfo.current = static_cast<int>(line);
        if (view_ != nullptr) view_->SelectionChanged(Control::BankInfo);
        // Equality counts as wrapped: the current line is reached only at the last step, after
        // going all the way round. Without a current line the test would hold for any hit, which
        // is why fromCurrent is asked as well.
        const bool wrapped = backwards ? line >= start : line <= start;
        if (wrapped && fromCurrent) {
            SetNote(Control::ExportInfo,
                    {"", quoted, backwards ? ": on from the end" : ": on from the top",
                     "The search went round past the listing's " +
                         std::string(backwards ? "start" : "end")});
        } else {
            // Removes what an earlier Find left, such as a "Not found", now that a line was found
            // without wrapping.
            SetNote(Control::ExportInfo, {});
        }
        return;
    }
    // The selection and the current line are left where they were.
    SetNote(Control::ExportInfo,
            {"Not found: ", quoted, "", "No line of the listing holds " + quoted});
}

// Writes the lines as they stand in the list, without reading the control file again, so a listing
// that broke off with an error can be saved as far as it got.
void MainForm::SaveInfoBtnClick() {
    if (BankInfo.lines.empty()) return;
    // The name offered is the control file's with another extension and without its folder:
    // "bank.ctl" gives "bank.txt".
    SaveInfoDlg->SetFileName(StripExtension(FileNameOf(CtlFile.text)) + ".txt");
    if (!SaveInfoDlg->Execute()) return;
    const std::string path = SaveInfoDlg->FileName();
    // The form has to ask here, because the save dialog itself never does. A No ends the command
    // without writing.
    if (FileExists(path) && !ui_.AskYesNo("Save As", FileNameOf(path) + " exists. Replace it?")) {
        return;
    }
    // The control file the listing came from is never written over.
    std::vector<FileId> inputs;
    if (const std::optional<FileId> ctl = IdOf(CtlFile.text)) inputs.push_back(*ctl);
    // Line by line as info prints them: each ended by a line feed alone, on Windows too.
    std::string text;
    for (const std::string& line : BankInfo.lines) {
        text += line;
        text += '\n';
    }
    OutputFile out = OutputFile::Create(path, inputs);
    out.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    out.Commit();
    // Reached only after Commit, so a throw on the way leaves the earlier note in place and cannot
    // claim a save.
    SetNote(Control::ExportInfo, {"Saved: ", FileNameOf(path),
                                  ", " + Count(BankInfo.lines.size(), "line", "lines"), path});
}

// Numbers outside 0 to 4 and the tab already shown are ignored, so a notice goes out only for a
// real change.
void MainForm::SetTab(int tab) {
    if (tab < 0 || tab > 4 || tab == currentTab) return;
    currentTab = tab;
    Changed(Control::PageControl1);
}

// Status lines are their own tip. In the search's list only lines that name a table place have
// one: set by hand gives the line and a remark, assumed gives the line, the reason and what can be
// done, and a place that was found gives the line alone. Other lists have none.
std::string MainForm::LineToolTip(Control list, std::size_t line) const {
    const ListState* state = List(list);
    if (state == nullptr || line >= state->lines.size()) return {};
    const std::string& text = state->lines[line];
    if (list == Control::Status) return text;
    if (list != Control::SoundPos || text.find("Table at") == std::string::npos) return {};
    // Exact lines run past the list's width: each shows whole as its tip.
    if (EndsWith(text, kSetSuffix)) return text + "\nThe table's place was given by hand.";
    if (!EndsWith(text, kAssumedSuffix)) return text;
    // The key is the line's index in SoundPos, stored by SearchBtnClick when the bank came with a
    // reason. An assumed line without an entry gets the general wording.
    const auto found = tableReasons_.find(line);
    std::string reason = found != tableReasons_.end()
                             ? found->second
                             : "the table's place is a guess: no sound's loop proved where it lies";
    // The search's reason is a clause, as JSON carries it; here it stands as a sentence.
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') {
        reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
    }
    if (!reason.empty() && reason.back() != '.') reason += '.';
    return text + "\n" + reason +
           "\nRip takes it from there all the same; \"Table at…\" in the line's menu gives "
           "its offset by hand.";
}

// Depends on Make Dirs, the table's path and the current directory, so its answer can change after
// nearly any command; RefreshOutFolder brings the field into line.
std::string MainForm::DefaultOutFolder() const {
    // Where the run would put its files by itself: the bank directory beside the table with
    // Make Dirs, else the current folder.
    if (MakeDir.checked && !TblFile.text.empty()) return FolderOf(AbsolutePath(TblFile.text));
    return CurrentDir();
}

// Does nothing once the user has picked a folder, so that choice is not overwritten. It runs after
// every command under Run, hence the comparison that spares the face a notice when the folder is
// the same.
void MainForm::RefreshOutFolder() {
    if (outFolderChosen_) return;
    const std::string folder = DefaultOutFolder();
    if (folder == OutFolder.text) return;
    SetEdit(OutFolder, Control::OutFolder, folder);
}

// Sorts one or two paths into an image, or a control file with or without a table, and returns
// none for anything else. "a.ctl" and "a.ctl b.tbl" are taken, "a.tbl" only if "a.ctl" lies beside
// it, and a single path with another extension counts as an image. Nothing is opened here, and
// apart from the control file sought beside a lone table, no path is checked for existence.
std::optional<MainForm::FilesToOpen> MainForm::ReadFilesToOpen(
    const std::vector<std::string>& args) {
    // Every path is made absolute at once: the four tabs' dialogs move the current directory,
    // and a path given relative to where the program started must still name the same file.
    if (args.empty() || args.size() > 2) return std::nullopt;
    if (args.size() == 1 && HasExtension(args[0], "tbl")) {
        // A table is opened with the control file a rip wrote beside it; alone it is nothing
        // the window can show.
        const std::string ctl = StripExtension(args[0]) + ".ctl";
        if (!FileExists(ctl)) return std::nullopt;
        return FilesToOpen{"", AbsolutePath(ctl), AbsolutePath(args[0])};
    }
    if (!HasExtension(args[0], "ctl")) {
        if (args.size() != 1) return std::nullopt;
        return FilesToOpen{AbsolutePath(args[0]), "", ""};
    }
    return FilesToOpen{"", AbsolutePath(args[0]), args.size() == 2 ? AbsolutePath(args[1]) : ""};
}

// Puts the files into the tabs as the Open buttons would, but without dialogs, and returns the
// tabs that now show them, the preferred one first. Either image or ctl is filled, as
// ReadFilesToOpen returns them; an image leaves the control file's tabs alone and the other way
// round.
std::vector<int> MainForm::OpenFiles(const FilesToOpen& files) {
    if (!files.image.empty()) {
        // The dialogs are given the names too, so the next Open starts from the file now shown.
        OpenRomDlg->SetFileName(files.image);
        SetEdit(RomFile, Control::RomFile, files.image);
        SetEnabled(SearchBtn, Control::SearchBtn, true);
        SetEnabled(RipBtn, Control::RipBtn, false);
        SetEnabled(RipFolderBtn, Control::RipFolderBtn, false);
        ClearList(Control::SoundPos);
        SetNote(Control::RipInfo, {});
        // The Sounds tab shows the whole image too, its songs with it.
        sounds.OpenImageQuietly(files.image);
        return {1, 4};
    }
    const std::string& ctl = files.ctl;
    OpenCtlDlg->SetFileName(ctl);
    SetEdit(CtlFile, Control::CtlFile, ctl);
    SetEnabled(ViewInstBtn, Control::ViewInstBtn, true);
    SetEnabled(ExportInstBtn, Control::ExportInstBtn, false);
    ClearList(Control::BankInfo);
    SetNote(Control::ExportInfo, {});
    SetEdit(CtlFile2, Control::CtlFile2, ctl);
    SetEnabled(OpenTblBtn, Control::OpenTblBtn, true);
    ClearList(Control::Status);
    std::vector<int> tabs;
    std::string soundsTable = files.tbl;
    if (!files.tbl.empty()) {
        OpenTblDlg->SetFileName(files.tbl);
        SetEdit(TblFile, Control::TblFile, files.tbl);
        SetEnabled(CreateSmpBtn, Control::CreateSmpBtn, true);
        // With the table given, the Sample Extractor has all it needs and comes first; without it,
        // Bank Info does, as it needs the control file only.
        tabs = {3, 2};
    } else {
        // Create waits until a table is confirmed in the dialog, even when a matching one is found
        // and offered below.
        SetEnabled(CreateSmpBtn, Control::CreateSmpBtn, false);
        // The table a rip wrote beside the control file is the one offered, and the one the
        // pair is heard with.
        const std::string matching = StripExtension(ctl) + ".tbl";
        if (FileExists(matching)) {
            OpenTblDlg->SetFileName(matching);
            soundsTable = matching;
        }
        tabs = {2, 3};
    }
    // The Sounds tab takes part only when there is a table, given or found beside the control
    // file, so tab 4 is listed only then.
    if (!soundsTable.empty()) {
        sounds.OpenQuietly(ctl, soundsTable);
        tabs.push_back(4);
    }
    // The command line comes here without Run, which would otherwise do this afterwards.
    RefreshOutFolder();
    return tabs;
}

// Returns the message to show when the arguments do not fit, and an empty text when the files were
// taken or there were none. The tab shown is the first that OpenFiles names.
std::string MainForm::OpenFromCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    const std::optional<FilesToOpen> files = ReadFilesToOpen(args);
    if (!files) return "bankhaul opens a ROM image, or a control file and its table file";
    SetTab(OpenFiles(*files).front());
    return {};
}

// Brings a dropped pair into the order ReadFilesToOpen expects, control file first. The comparison
// holds when both are control files or neither is, and such a pair is refused; with "a.tbl" and
// "a.ctl" the two are swapped.
std::optional<MainForm::FilesToOpen> MainForm::ReadDroppedFiles(
    const std::vector<std::string>& paths) {
    std::vector<std::string> args = paths;
    if (args.size() == 2) {
        // A file manager hands over a selection in its own order; a pair is one control file
        // and one other.
        const bool first = HasExtension(args[0], "ctl");
        if (first == HasExtension(args[1], "ctl")) return std::nullopt;
        if (!first) std::swap(args[0], args[1]);
    }
    return ReadFilesToOpen(args);
}

// Applies the same test as OpenDropped, so a face can tell during a drag whether the drop will be
// taken, without changing any state.
bool MainForm::CanOpenDropped(const std::vector<std::string>& paths) const {
    return !searching_ && ReadDroppedFiles(paths).has_value();
}

// True means that the files were of a kind the window takes, not that opening them worked: an
// error on the way has been shown by Run by then.
bool MainForm::OpenDropped(const std::vector<std::string>& paths) {
    if (searching_) return false;
    const std::optional<FilesToOpen> files = ReadDroppedFiles(paths);
    if (!files) return false;
    Run([this, &files] {
        const std::vector<int> tabs = OpenFiles(*files);
        // The tab changes only if the present one does not show the files: an image dropped on the
        // Sounds tab leaves the user there, dropped on Bank Info it leads to the Lib Ripper.
        if (std::find(tabs.begin(), tabs.end(), currentTab) == tabs.end()) SetTab(tabs.front());
    });
    return true;
}

// Only takes the path; the image is read by Search. The old lines have to go and both Rip buttons
// go off, because a line's offsets hold for the image it was found in, and a rip would apply them
// to the new one.
void MainForm::OpenRomBtnClick() {
    if (!OpenRomDlg->Execute()) return;
    SetEdit(RomFile, Control::RomFile, OpenRomDlg->FileName());
    SetEnabled(SearchBtn, Control::SearchBtn, true);
    SetEnabled(RipBtn, Control::RipBtn, false);
    SetEnabled(RipFolderBtn, Control::RipFolderBtn, false);
    ClearList(Control::SoundPos);
    SetNote(Control::RipInfo, {});
}

// Runs the search to its end within the click. Each bank found goes through the sink add, which
// lists it, lets the face handle its events and looks whether Stop was clicked. Stop is a throw
// through the core function, caught here and treated as a result; any other exception clears the
// progress note and goes on to Run. The Rip buttons go on afterwards if anything was found.
void MainForm::SearchBtnClick() {
    ClearList(Control::SoundPos);
    SetNote(Control::RipInfo, {});
    searching_ = true;
    // Cleared so that a Stop left over from an earlier search does not end this one at its first
    // line.
    stopAsked_ = false;
    SearchBtn.text = "Stop";
    Changed(Control::SearchBtn);
    // Whatever ends the search, Search is itself again.
    struct Restore {
        MainForm& form;
        // Runs on a normal return and on a throw alike. If the search fails, searching_ is already
        // off and the button reads Search again by the time Run shows the error box, so the window
        // takes commands as usual.
        ~Restore() {
            form.searching_ = false;
            form.SearchBtn.text = PlaceOf(Control::SearchBtn).text;
            form.Changed(Control::SearchBtn);
        }
    } restore{*this};

    const LineSink add = [this](const std::string& line) {
        AddLine(Control::SoundPos, line);
        const std::size_t count = SoundPos.lines.size();
        // The count now and then, not after every line: a flood of lines costs no more per
        // line than a few.
        if (count == 1 || count % 256 == 0) {
            SetNote(Control::RipInfo,
                    {"", "Searching: " + Count(count, "bank", "banks") + " so far", "", ""});
        }
        // Click can be entered from here and set stopAsked_, so the flag is tested right after.
        // The line is in the list by then and stays when the search stops.
        ui_.KeepResponsive();
        if (stopAsked_) throw SearchStopped{};
    };
    tableReasons_.clear();
    int32_t found = 0;
    bool stopped = false;
    try {
        if (ExactRip.checked) {
            found = core.FindBanksExact(
                RomFile.text,
                [&](const FoundBank& bank) {
                    if (bank.TableAssumed && !bank.TableReason.empty()) {
                        // Taken before add appends the line, so the present number of lines is the
                        // index this one will get: the first bank is stored under 0.
                        tableReasons_[SoundPos.lines.size()] = bank.TableReason;
                    }
                    add(BankLine(bank));
                },
                &ByteOrderMode);
            // Puts the outcome into the list, which would otherwise stay empty. found is still 0,
            // so the Rip buttons stay disabled although the list now holds a line.
            if (found == 0) add(kNoBankFound);
        } else {
            found = core.SearchImage(session, RomFile.text, add, &ByteOrderMode);
        }
    } catch (const SearchStopped&) {
        stopped = true;
        // The core function did not return, so found was not set; the lines listed so far give the
        // number, and the banks among them can be ripped.
        found = static_cast<int32_t>(SoundPos.lines.size());
    } catch (...) {
        // Takes the "Searching" note away, as the search is over; the lines found before the error
        // stay in the list.
        SetNote(Control::RipInfo, {});
        throw;
    }
    SetNote(Control::RipInfo,
            stopped ? NoteState{"",
                                "Stopped: " + Count(SoundPos.lines.size(), "bank", "banks") +
                                    " found before it",
                                "", ""}
                    : NoteState{});
    const bool any = found != 0;
    SetEnabled(RipBtn, Control::RipBtn, any);
    SetEnabled(RipFolderBtn, Control::RipFolderBtn, any);
    if (any) {
        // The current line only; the user selects the lines to rip.
        SoundPos.current = 0;
        Changed(Control::SoundPos);
    }
}

// Builds the note of a rip from the two lists of paths. With a.ctl written and a.tbl not, it reads
// "Written: a.ctl; not written: a.tbl", and the tooltip carries the full paths. Both rips also
// call it with empty lists before they start, which replaces the note of the rip before.
void MainForm::ShowRipped(const std::vector<std::string>& written,
                          const std::vector<std::string>& notWritten) {
    std::string toolTip = Lines(written);
    if (!notWritten.empty()) {
        if (!toolTip.empty()) toolTip += '\n';
        toolTip += "Not written: " + Lines(notWritten);
    }
    if (written.empty()) {
        SetNote(Control::RipInfo, {"", "No file written.", "", toolTip});
        return;
    }
    // What is missing is the news: the names written give way first.
    const std::string tail = notWritten.empty() ? "" : "; not written: " + Names(notWritten);
    SetNote(Control::RipInfo, {"", "Written: " + Names(written), tail, toolTip});
}

// Indexes rather than texts, in the list's order: a rip needs the number as well, as the file
// names are made from it.
std::vector<std::size_t> MainForm::SelectedBanks() const {
    std::vector<std::size_t> lines;
    for (std::size_t i = 0; i < SoundPos.lines.size(); ++i) {
        if (SoundPos.IsSelected(i)) lines.push_back(i);
    }
    return lines;
}

// Asks for two files per selected bank, control data first, and either dialog can be cancelled on
// its own. An error ends the whole run, and banks already written stay.
void MainForm::RipBtnClick() {
    const std::string image = RomFile.text;
    const std::vector<std::size_t> lines = SelectedBanks();
    if (lines.empty()) {
        SetNote(Control::RipInfo, {"", "Select the banks to rip first.", "", ""});
        return;
    }
    // Shown after each file, so that an error half-way leaves the files it did write in view.
    std::vector<std::string> written;
    std::vector<std::string> notWritten;
    ShowRipped(written, notWritten);
    for (const std::size_t line : lines) {
        // The line's text is the record of the bank: parsing it here is what makes a table place
        // set through TableAtLine count.
        const FoundBank bank = ReadFoundBankLine(SoundPos.lines[line]);
        // A table placed past the image's end is refused before either file is asked for.
        CheckBankStretches(image, bank);
        const auto index = static_cast<int32_t>(line);
        SaveCtlDlg->SetFileName(RipFileName(index, image, "ctl"));
        const std::string tblName = RipFileName(index, image, "tbl");
        SaveTblDlg->SetFileName(tblName);
        std::string ctlPath;
        if (SaveCtlDlg->Execute()) {
            ctlPath = SaveCtlDlg->FileName();
            // ByteOrderMode is the member the search was given by address, so the copy reads the
            // image with the order the search left there.
            core.CopyRomStretch(image, ctlPath, bank.Offset, bank.CtlLength, ByteOrderMode);
            written.push_back(ctlPath);
            ShowRipped(written, notWritten);
            // The pair's table goes where its control file went, unless the user says else.
            SaveTblDlg->SetFileName(IntoFolder(FolderOf(ctlPath), tblName));
        }
        if (SaveTblDlg->Execute()) {
            // An exact line says where its table lies; the search's own lines do not.
            core.CopyRomStretch(image, SaveTblDlg->FileName(), TableOffset(bank), bank.TblLength,
                                ByteOrderMode);
            written.push_back(SaveTblDlg->FileName());
            // A file is reported as missing only when its partner was written. Cancelling both
            // dialogs passes over the bank without an entry.
            if (ctlPath.empty()) notWritten.push_back(RipFileName(index, image, "ctl"));
            ShowRipped(written, notWritten);
        } else if (!ctlPath.empty()) {
            // After a cancel FileName still gives the name last set, here the one beside the
            // control file.
            notWritten.push_back(SaveTblDlg->FileName());
            ShowRipped(written, notWritten);
        }
    }
}

// Works in two passes: the first reads and checks all the selected lines and collects the files
// already there, the second writes. One question covers every file to be replaced, so no dialog
// interrupts the writing.
void MainForm::RipFolderBtnClick() {
    const std::string image = RomFile.text;
    const std::vector<std::size_t> lines = SelectedBanks();
    if (lines.empty()) {
        SetNote(Control::RipInfo, {"", "Select the banks to rip first.", "", ""});
        return;
    }
    // Only the first time: after that the dialog still holds the folder last chosen and offers it
    // again.
    if (RipDirDlg->FileName().empty()) RipDirDlg->SetFileName(FolderOf(AbsolutePath(image)));
    if (!RipDirDlg->Execute()) return;
    const std::string folder = RipDirDlg->FileName();

    struct Planned {
        FoundBank bank;
        std::string ctl;
        std::string tbl;
    };
    // Every line is read before anything is written: a bad line writes nothing.
    std::vector<Planned> plan;
    std::vector<std::string> existing;
    for (const std::size_t line : lines) {
        const auto index = static_cast<int32_t>(line);
        Planned p{ReadFoundBankLine(SoundPos.lines[line]),
                  IntoFolder(folder, RipFileName(index, image, "ctl")),
                  IntoFolder(folder, RipFileName(index, image, "tbl"))};
        CheckBankStretches(image, p.bank);
        for (const std::string* path : {&p.ctl, &p.tbl}) {
            if (FileExists(*path)) existing.push_back(*path);
        }
        plan.push_back(std::move(p));
    }
    // True without asking when nothing is in the way. A No does not end the command, it only
    // protects what exists: with four files planned and one there, three are written and one is
    // reported as not written.
    bool replace = existing.empty();
    if (!replace) {
        std::string question = existing.size() == 1
                                   ? FileNameOf(existing[0]) + " exists in " + folder + "."
                                   : Count(existing.size(), "file", "files") + " exist in " +
                                         folder + ": " + Names(existing) + ".";
        question += existing.size() == 1 ? " Replace it?" : " Replace them?";
        replace = ui_.AskYesNo("Rip to Folder", question);
    }

    std::vector<std::string> written;
    std::vector<std::string> notWritten;
    ShowRipped(written, notWritten);
    for (const Planned& p : plan) {
        // Control data first, then the table, as in RipBtnClick.
        for (bool table : {false, true}) {
            const std::string& path = table ? p.tbl : p.ctl;
            // Looks again at the moment of writing, so after a No a file that has appeared since
            // the question is kept as well.
            if (!replace && FileExists(path)) {
                notWritten.push_back(path);
                ShowRipped(written, notWritten);
                continue;
            }
            core.CopyRomStretch(image, path, table ? TableOffset(p.bank) : p.bank.Offset,
                                table ? p.bank.TblLength : p.bank.CtlLength, ByteOrderMode);
            written.push_back(path);
            ShowRipped(written, notWritten);
        }
    }
}

// Tries the parse and takes a throw as no, so the test agrees with what TableAtLine does first.
// Lines of the list that are no banks are thereby ruled out.
bool MainForm::CanSetTableAt(std::size_t line) const {
    if (line >= SoundPos.lines.size() || searching_) return false;
    try {
        ReadFoundBankLine(SoundPos.lines[line]);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Tests again for itself, so a call for a line that cannot be set does nothing instead of raising
// an error box.
void MainForm::TableAt(std::size_t line) {
    if (!CanSetTableAt(line)) return;
    Run([this, line] { TableAtLine(line); });
}

// An empty note for a bank file. Otherwise the warning is split at its first " (": a text "No bank
// (too short)" would give the head "No bank" and " (too short)" as the part that is shortened.
// Without a bracket the whole text is the head.
NoteState MainForm::NotBankFileNote(const std::string& ctlPath) const {
    if (IsBankFileAt(ctlPath)) return {};
    // The note is narrower than the sentence: its reason in brackets gives way first.
    const std::string warning = kNotBankFileWarning;
    const std::size_t bracket = warning.find(" (");
    return {warning.substr(0, bracket), bracket == std::string::npos ? "" : warning.substr(bracket),
            "", ctlPath + ": " + warning};
}

// Offers the present place and writes the new one into the line itself, since a rip reads it from
// there. A cancel changes nothing.
void MainForm::TableAtLine(std::size_t line) {
    const FoundBank bank = ReadFoundBankLine(SoundPos.lines[line]);
    const std::optional<std::string> text = ui_.AskText(
        "Table at", "Where the bank's table begins in the image ($HEX, 0xHEX or decimal):",
        "$" + Hex(static_cast<uint64_t>(TableOffset(bank)), 8));
    if (!text) return;
    const std::optional<uint64_t> offset = ParseOffsetText(*text);
    // Thrown before the line is touched, so a mistyped offset leaves the old place standing and
    // Run shows the message.
    if (!offset) throw Error(NotAnInteger(*text));
    SoundPos.lines[line] = WithTableAt(SoundPos.lines[line], *offset);
    // The place is no longer a guess, so the reason stored for this line goes with it.
    tableReasons_.erase(line);
    if (view_ != nullptr) view_->LineChanged(Control::SoundPos, line);
}

// Only takes the path; the file is read when View is clicked.
void MainForm::OpenCtlBtnClick() {
    if (!OpenCtlDlg->Execute()) return;
    SetEdit(CtlFile, Control::CtlFile, OpenCtlDlg->FileName());
    SetEnabled(ViewInstBtn, Control::ViewInstBtn, true);
    // Export works on the bank View lists, and there is none listed now.
    SetEnabled(ExportInstBtn, Control::ExportInstBtn, false);
    ClearList(Control::BankInfo);
    SetNote(Control::ExportInfo, {});
}

// The warning is set before the listing starts, so it is there even if the file then cannot be
// listed. Lines added before an error stay, and AddLine has made them ready to be saved.
void MainForm::ViewInstBtnClick() {
    ClearList(Control::BankInfo);
    SetNote(Control::ExportInfo, NotBankFileNote(CtlFile.text));
    core.ListControlFile(session, CtlFile.text,
                         [this](const std::string& line) { AddLine(Control::BankInfo, line); });
    // Reached only when the listing came to its end without a throw.
    SetEnabled(ExportInstBtn, Control::ExportInstBtn, true);
}

// A new control file needs its table confirmed anew, so Create goes off until OpenTblBtnClick; a
// matching table is only offered in that dialog. The dialog used here is the one Bank Info opens
// files with.
void MainForm::OpenCtlBtn2Click() {
    if (!OpenCtlDlg->Execute()) return;
    const std::string ctl = OpenCtlDlg->FileName();
    SetEdit(CtlFile2, Control::CtlFile2, ctl);
    SetEnabled(OpenTblBtn, Control::OpenTblBtn, true);
    SetEnabled(CreateSmpBtn, Control::CreateSmpBtn, false);
    ClearList(Control::Status);
    // The table a rip wrote beside the control file is the one offered.
    const std::string matching = StripExtension(ctl) + ".tbl";
    if (FileExists(matching)) OpenTblDlg->SetFileName(matching);
}

// The last step before Create. With Make Dirs on, the table's path also decides the default output
// folder, which Run refreshes after this handler.
void MainForm::OpenTblBtnClick() {
    if (!OpenTblDlg->Execute()) return;
    SetEdit(TblFile, Control::TblFile, OpenTblDlg->FileName());
    SetEnabled(CreateSmpBtn, Control::CreateSmpBtn, true);
}

// From the first confirmed choice on, RefreshOutFolder leaves the field alone. A cancel keeps it
// following the default.
void MainForm::OutFolderBtnClick() {
    OutDirDlg->SetFileName(OutFolder.text);
    if (!OutDirDlg->Execute()) return;
    outFolderChosen_ = true;
    SetEdit(OutFolder, Control::OutFolder, OutDirDlg->FileName());
}

// Gathers the boxes into options, runs the extraction into the Status list and closes with the
// number of files and the folder. If the run throws, the closing line is not added and Run shows
// the error.
void MainForm::CreateSmpBtnClick() {
    ExtractOptions options;
    // SetFormat keeps one format checked, so when neither of the two tested is on, it is WAV.
    options.format = CreaAif.checked   ? SampleFormat::Aifc
                     : CreaRaw.checked ? SampleFormat::Raw
                                       : SampleFormat::Wav;
    options.makeDirs = MakeDir.checked;
    options.decode = Decode.checked;
    options.percussion = Drums.checked;
    const std::string tbl = TblFile.text;
    const std::string ctl = CtlFile2.text;
    // The folder the run would take by itself is left to it, so that its lines name the files
    // as they always did.
    RefreshOutFolder();
    const std::string folder = OutFolder.text;
    if (folder != DefaultOutFolder()) options.outDir = folder;
    // With Make Dirs the closing line names the bank directory inside the folder, the table's name
    // with "_Bank" behind it; without it, the folder itself.
    const std::string shown =
        options.makeDirs ? IntoFolder(folder, StripExtension(tbl) + "_Bank") : folder;

    // The lines of the run as bankhaul-cli prints them; those added stay when it fails.
    ClearList(Control::Status);
    const NoteState warning = NotBankFileNote(ctl);
    if (!warning.Text().empty()) AddLine(Control::Status, warning.Text());
    // Counts the lines of the first sink only; those of the second are listed but do not add to
    // the total in the closing line.
    int64_t written = 0;
    const LineSink add = [this](const std::string& line) { AddLine(Control::Status, line); };
    const ExtractSinks sinks{[&](const std::string& line) {
                                 ++written;
                                 add(line);
                             },
                             add};
    core.ExtractSamples(session, ctl, tbl, options, sinks);
    add(Dec(written) + (written == 1 ? " file" : " files") + " written to " + shown);
}

// With three presets and one entry left out the note reads "Written: bank.sf2, 3 presets, 1 left
// out". The tooltip lists the path, then the presets, then what was left out.
void MainForm::ShowExported(const std::string& file, const std::vector<std::string>& presets,
                            const std::vector<std::string>& leftOut) {
    std::string counts = Count(presets.size(), "preset", "presets");
    // Not "sounds": a whole instrument or bank can be left out too; the tooltip says which.
    if (!leftOut.empty()) counts += ", " + Dec(static_cast<int64_t>(leftOut.size())) + " left out";
    std::string toolTip = file;
    for (const std::vector<std::string>* lines : {&presets, &leftOut}) {
        for (const std::string& line : *lines) toolTip += '\n' + line;
    }
    // The counts are what the user looks for; the name, whole in the tooltip, gives way first.
    SetNote(Control::ExportInfo, {"Written: ", FileNameOf(file), ", " + counts, toolTip});
}

// Asks for the table, then for the file to write, and exports the control file that View listed.
// Both names are offered beside the control file, since stem keeps its folder.
void MainForm::ExportInstBtnClick() {
    const std::string ctl = CtlFile.text;
    const std::string stem = StripExtension(ctl);
    // The dialog is the "Sample Extractor" tab's too: a cancel here leaves it offering what it
    // offered before.
    const std::string offered = OpenTblDlg->FileName();
    OpenTblDlg->SetFileName(stem + ".tbl");
    if (!OpenTblDlg->Execute()) {
        OpenTblDlg->SetFileName(offered);
        return;
    }
    SaveSf2Dlg->SetFileName(stem + ".sf2");
    if (!SaveSf2Dlg->Execute()) return;
    // A failed export shows nothing here: the error box says why, and the note of an earlier
    // export must not look like this one's.
    SetNote(Control::ExportInfo, {});
    // Sounds that cannot be decoded are left out of the file, as the CLI's sf2 does.
    const std::string file = SaveSf2Dlg->FileName();
    std::vector<std::string> presets;
    std::vector<std::string> leftOut;
    // The sinks hold references to the two lists above, which outlive the export call. Lines are
    // only collected during the run and shown together once it has succeeded.
    InstrumentSinks sinks;
    sinks.preset = [&presets](const std::string& line) { presets.push_back(line); };
    sinks.skipped = [&leftOut](const std::string& line) { leftOut.push_back(line); };
    core.ExportSoundFont(ctl, OpenTblDlg->FileName(), file, {}, sinks);
    ShowExported(file, presets, leftOut);
}

}  // namespace bh
