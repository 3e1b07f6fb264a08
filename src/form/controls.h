// Every control of the window by name, where it sits, and the state a face shows it in. Both
// faces build their controls from this table, so the places and texts are written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bh {

enum class Control : int {
    PageControl1,
    TabSheet1,
    TabSheet2,
    TabSheet3,
    TabSheet4,
    TabSheet5,
    // "Info"
    Label9,
    Label10,
    Label11,
    Label12,
    // "Lib Ripper"
    Label3,
    Label4,
    RomFile,
    SoundPos,
    OpenRomBtn,
    RipBtn,
    SearchBtn,
    RipInfo,  // what the last Rip wrote, or why it wrote nothing; a search's progress
    ExactRip,
    RipFolderBtn,
    // "Bank Info"
    Label5,
    Label6,
    CtlFile,
    OpenCtlBtn,
    BankInfo,
    ExportInstBtn,
    ViewInstBtn,
    ExportInfo,   // what the last Export or Save As wrote, that the file is no bank file, or
                  // what Find did not find
    FindText,     // what Find looks for in the listing
    SaveInfoBtn,  // the listing as a text file
    // "Sample Extractor"
    Label7,
    Label1,
    Label2,
    CtlFile2,
    OpenCtlBtn2,
    TblFile,
    OpenTblBtn,
    Status,
    MakeDir,
    CreaWav,
    CreaAif,
    CreateSmpBtn,
    CreaRaw,
    Decode,
    Drums,
    OutFolder,
    OutFolderBtn,
    // "Sounds": laid out by the face, no fixed places.
    SoundOpenBtn,
    PlayBtn,
    StopBtn,
    SoundExportBtn,
    SoundFiles,
    SoundTree,
    Waveform,
    SoundNote,
    // The songs of the Sounds tab: the roll in the waveform's place, and the lists beside it.
    PianoRoll,
    SongBank,
    LoopChoice,
    FadeChoice,
    ExportChoice,
    Count
};

enum class ControlKind {
    Tabs,
    Page,
    Label,
    Note,
    Edit,
    Input,  // a line the user types into; its fixed text is the cue shown while it is empty
    Button,
    CheckBox,
    RadioButton,
    ListBox,
    Tree,
    Waveform,
    Drawing,  // paints the form's Drawing
    Choice    // a drop-down list of fixed lines
};

// The edges of its page a control keeps its distance to when the window grows past its
// default size: with both of a pair it stretches, with one it moves with that edge, with neither
// it keeps its place on that axis.
using Anchors = uint8_t;
inline constexpr Anchors kAnchorLeft = 1;
inline constexpr Anchors kAnchorTop = 2;
inline constexpr Anchors kAnchorRight = 4;
inline constexpr Anchors kAnchorBottom = 8;

// Selection of a list box: one line, or any lines (shift and control extend).
enum class Selection { None, Single, Extended };

struct ControlPlace {
    Control id;
    const char* name;  // the control's object name, as tests find it
    ControlKind kind;
    int tab;           // 0-4 for the five tab pages, -1 for the tab control and the pages
    const char* text;  // the fixed text: caption, tab title, empty for edits, lists and notes
    // In pixels of the window's client area (inside the tab page for controls on a page); a
    // label's width and height are 0, as it takes the size of its text. The Sounds tab's
    // controls have no place: the face lays them out.
    int left, top, width, height;
    int fontPixels;       // 0 for the window's font: "MS Sans Serif" at 11 pixels
    bool fixedPitch;      // "Courier New" instead
    int lineHeight;       // list boxes: every line this high
    Selection selection;  // list boxes and the tree
    Anchors anchors;      // the fixed tabs' controls and the tab control
};

// A control's rectangle in pixels at 96 dpi, in the same frame as its place.
struct PlaceRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PlaceRect&) const = default;
};

// In the order the Control enum names them.
std::span<const ControlPlace> ControlPlaces();
const ControlPlace& PlaceOf(Control control);

// The window: its title, place on the screen, outer size (frame counted) and the tab control's
// size, which stays put while one of the four fixed tabs is shown.
inline constexpr const char* kWindowTitle = "Bankhaul 0.9";
inline constexpr int kWindowLeft = 200;
inline constexpr int kWindowTop = 108;
inline constexpr int kWindowWidth = 403;
inline constexpr int kWindowHeight = 300;
inline constexpr int kTabsWidth = 393;
inline constexpr int kTabsHeight = 273;
// The client area the outer size leaves inside the classic frame: the places are drawn for it,
// the window is never made smaller, and growth is counted from it. A thicker frame makes the
// window larger rather than cut the tab control.
inline constexpr int kClientWidth = 395;
inline constexpr int kClientHeight = 273;

// Where a control lies when the window's client area is clientWidth x clientHeight (pixels at
// 96 dpi): its place moved or stretched along each anchored edge by what the client has grown
// past the one the window has at its default size (the frame the system draws decides that
// one; a thin frame leaves more than kClientWidth x kClientHeight). A client no larger than
// that leaves every place as it is.
PlaceRect PlaceAt(const ControlPlace& place, int clientWidth, int clientHeight,
                  int defaultWidth = kClientWidth, int defaultHeight = kClientHeight);

// The controls of a tab page that take the focus, in their tab order.
std::span<const Control> TabOrder(int tab);

struct EditState {
    std::string text;
    bool enabled = false;  // paths are set by the dialogs only: shown greyed, never typed into;
                           // an Input is typed into
    std::string toolTip;
    bool operator==(const EditState&) const = default;
};

struct ButtonState {
    std::string text;  // the caption; changes only where the form says so (Search is Stop
                       // while a search runs)
    bool enabled = true;
    std::string toolTip;
    bool operator==(const ButtonState&) const = default;
};

// Check boxes and radio buttons alike; of the three format buttons exactly one is checked.
struct CheckState {
    bool checked = false;
    bool enabled = true;
    std::string toolTip;
    bool operator==(const CheckState&) const = default;
};

// A note of one line in a control of fixed width: the text is head + give + tail, and when it
// does not fit, give gives way in its middle ("...") while head and tail stay whole. The whole
// story is the tooltip.
struct NoteState {
    std::string head;
    std::string give;
    std::string tail;
    std::string toolTip;
    std::string Text() const { return head + give + tail; }
    bool operator==(const NoteState&) const = default;
};

// A drop-down list: its lines and the one chosen.
struct ChoiceState {
    std::vector<std::string> items;
    int current = -1;
    bool enabled = false;
    std::string toolTip;
    bool operator==(const ChoiceState&) const = default;
};

// Lines of a list box. A face asks the form for a line's tooltip when it is about to show one
// (MainForm::LineToolTip), so that adding a line costs the same however many there are.
struct ListState {
    std::vector<std::string> lines;
    std::vector<uint8_t> selected;  // one per line, 1 when selected
    int current = -1;               // the line with the focus frame; being current selects nothing
    bool IsSelected(std::size_t line) const {
        return line < selected.size() && selected[line] != 0;
    }
    bool operator==(const ListState&) const = default;
};

}  // namespace bh
