#include "form/controls.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace bh {
namespace {

using K = ControlKind;
using C = Control;
constexpr Selection kNo = Selection::None;
constexpr Anchors kLT = kAnchorLeft | kAnchorTop;
constexpr Anchors kLTR = kLT | kAnchorRight;
constexpr Anchors kTR = kAnchorTop | kAnchorRight;
constexpr Anchors kAll = kLTR | kAnchorBottom;

// A note takes the height of its font's line, which only the face knows: height 0.
constexpr ControlPlace kPlaces[] = {
    {C::PageControl1, "PageControl1", K::Tabs, -1, "", 0, 0, kTabsWidth, kTabsHeight, 0, false, 0,
     kNo, kAll},
    {C::TabSheet1, "TabSheet1", K::Page, -1, "Info", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::TabSheet2, "TabSheet2", K::Page, -1, "Lib Ripper", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::TabSheet3, "TabSheet3", K::Page, -1, "Bank Info", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::TabSheet4, "TabSheet4", K::Page, -1, "Sample Extractor", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::TabSheet5, "TabSheet5", K::Page, -1, "Sounds", 0, 0, 0, 0, 0, false, 0, kNo, kLT},

    {C::Label9, "Label9", K::Label, 0, "Velbrook", 128, 24, 0, 0, 32, false, 0, kNo, kLT},
    {C::Label10, "Label10", K::Label, 0, "presents", 160, 72, 0, 0, 16, false, 0, kNo, kLT},
    {C::Label11, "Label11", K::Label, 0, "The Bankhaul", 24, 104, 0, 0, 32, false, 0, kNo, kLT},
    {C::Label12, "Label12", K::Label, 0,
     "( sorry no time ... read the docs for more information ... l8er )", 64, 224, 0, 0, 0, false,
     0, kNo, kLT},

    {C::Label3, "Label3", K::Label, 1, "Rom Image :", 8, 8, 0, 0, 0, false, 0, kNo, kLT},
    {C::Label4, "Label4", K::Label, 1, "Sound Banks :", 8, 56, 0, 0, 0, false, 0, kNo, kLT},
    {C::RomFile, "RomFile", K::Edit, 1, "", 8, 24, 289, 21, 0, false, 0, kNo, kLTR},
    {C::SoundPos, "SoundPos", K::ListBox, 1, "", 8, 72, 289, 161, 0, false, 13, Selection::Extended,
     kAll},
    {C::OpenRomBtn, "OpenRomBtn", K::Button, 1, "Open", 312, 24, 59, 25, 0, false, 0, kNo, kTR},
    {C::RipBtn, "RipBtn", K::Button, 1, "Rip", 312, 152, 57, 25, 0, false, 0, kNo, kTR},
    {C::SearchBtn, "SearchBtn", K::Button, 1, "Search", 312, 120, 57, 25, 0, false, 0, kNo, kTR},
    // In the free row beside "Sound Banks :", over the list whose lines it is about.
    {C::RipInfo, "RipInfo", K::Note, 1, "", 88, 56, 209, 0, 0, false, 0, kNo, kLTR},
    {C::ExactRip, "ExactRip", K::CheckBox, 1, "Exact", 312, 184, 57, 17, 0, false, 0, kNo, kTR},
    // Under Rip's column, in the room left below Exact; it reaches to the page's edge, as its
    // text needs more than the column's width.
    {C::RipFolderBtn, "RipFolderBtn", K::Button, 1, "Rip to Folder…", 304, 208, 81, 25, 0, false, 0,
     kNo, kTR},

    {C::Label5, "Label5", K::Label, 2, "Control File :", 8, 8, 0, 0, 0, false, 0, kNo, kLT},
    {C::Label6, "Label6", K::Label, 2, "Bank Information :", 8, 56, 0, 0, 0, false, 0, kNo, kLT},
    {C::CtlFile, "CtlFile", K::Edit, 2, "", 8, 24, 289, 21, 0, false, 0, kNo, kLTR},
    {C::OpenCtlBtn, "OpenCtlBtn", K::Button, 2, "Open", 312, 24, 59, 25, 0, false, 0, kNo, kTR},
    // Fixed pitch, so that the listing's padded labels line up.
    {C::BankInfo, "BankInfo", K::ListBox, 2, "", 8, 72, 289, 161, 0, true, 14, Selection::Single,
     kAll},
    {C::ExportInstBtn, "ExportInstBtn", K::Button, 2, "Export", 312, 152, 57, 25, 0, false, 0, kNo,
     kTR},
    {C::ViewInstBtn, "ViewInstBtn", K::Button, 2, "View", 312, 120, 57, 25, 0, false, 0, kNo, kTR},
    // In the free row beside "Bank Information :", up to the list's right edge.
    {C::ExportInfo, "ExportInfo", K::Note, 2, "", 100, 56, 197, 0, 0, false, 0, kNo, kLTR},
    // Under Export's column, in the room below it, as wide as Rip to Folder is on its tab.
    {C::FindText, "FindText", K::Input, 2, "Find (Ctrl+F)", 304, 184, 81, 21, 0, false, 0, kNo,
     kTR},
    {C::SaveInfoBtn, "SaveInfoBtn", K::Button, 2, "Save As…", 304, 208, 81, 25, 0, false, 0, kNo,
     kTR},

    {C::Label7, "Label7", K::Label, 3, "Control File :", 8, 8, 0, 0, 0, false, 0, kNo, kLT},
    {C::Label1, "Label1", K::Label, 3, "Table File :", 8, 48, 0, 0, 0, false, 0, kNo, kLT},
    {C::Label2, "Label2", K::Label, 3, "Status :", 8, 96, 0, 0, 0, false, 0, kNo, kLT},
    {C::CtlFile2, "CtlFile2", K::Edit, 3, "", 8, 24, 289, 21, 0, false, 0, kNo, kLTR},
    {C::OpenCtlBtn2, "OpenCtlBtn2", K::Button, 3, "Open", 312, 24, 59, 25, 0, false, 0, kNo, kTR},
    {C::TblFile, "TblFile", K::Edit, 3, "", 8, 64, 289, 21, 0, false, 0, kNo, kLTR},
    {C::OpenTblBtn, "OpenTblBtn", K::Button, 3, "Open", 312, 64, 57, 25, 0, false, 0, kNo, kTR},
    {C::Status, "Status", K::ListBox, 3, "", 8, 112, 225, 121, 0, false, 13, Selection::Single,
     kAll},
    {C::MakeDir, "MakeDir", K::CheckBox, 3, "Make Dirs", 248, 112, 97, 17, 0, false, 0, kNo, kTR},
    {C::CreaWav, "CreaWav", K::RadioButton, 3, "Create Wave Files", 248, 136, 113, 17, 0, false, 0,
     kNo, kTR},
    {C::CreaAif, "CreaAif", K::RadioButton, 3, "Create Aiff Files", 248, 152, 113, 17, 0, false, 0,
     kNo, kTR},
    {C::CreateSmpBtn, "CreateSmpBtn", K::Button, 3, "Create", 272, 200, 75, 25, 0, false, 0, kNo,
     kTR},
    {C::CreaRaw, "CreaRaw", K::RadioButton, 3, "Create Raw Files", 248, 168, 113, 17, 0, false, 0,
     kNo, kTR},
    // The free row between the table file's button and "Make Dirs".
    {C::Decode, "Decode", K::CheckBox, 3, "Decode", 248, 92, 62, 17, 0, false, 0, kNo, kTR},
    {C::Drums, "Drums", K::CheckBox, 3, "Drums", 316, 92, 62, 17, 0, false, 0, kNo, kTR},
    // The free part of Status's label row, above the list and left of Decode.
    {C::OutFolder, "OutFolder", K::Edit, 3, "", 48, 89, 161, 21, 0, false, 0, kNo, kLTR},
    {C::OutFolderBtn, "OutFolderBtn", K::Button, 3, "...", 211, 88, 22, 23, 0, false, 0, kNo, kTR},

    {C::SoundOpenBtn, "SoundOpenBtn", K::Button, 4, "Open...", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::PlayBtn, "PlayBtn", K::Button, 4, "Play", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::StopBtn, "StopBtn", K::Button, 4, "Stop", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::SoundExportBtn, "SoundExportBtn", K::Button, 4, "Export...", 0, 0, 0, 0, 0, false, 0, kNo,
     kLT},
    {C::SoundFiles, "SoundFiles", K::Note, 4, "", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::SoundTree, "SoundTree", K::Tree, 4, "", 0, 0, 0, 0, 0, false, 0, Selection::Extended, kLT},
    {C::Waveform, "Waveform", K::Waveform, 4, "", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::SoundNote, "SoundNote", K::Note, 4, "", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    // The Sounds tab lays these out itself, as the ones above; they fill it as it grows.
    {C::PianoRoll, "PianoRoll", K::Drawing, 4, "", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::SongBank, "SongBank", K::Choice, 4, "", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::LoopChoice, "LoopChoice", K::Choice, 4, "", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::FadeChoice, "FadeChoice", K::Choice, 4, "", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
    {C::ExportChoice, "ExportChoice", K::Choice, 4, "", 0, 0, 0, 0, 0, false, 0, kNo, kLT},
};

constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < std::size(kPlaces); ++i) {
        if (static_cast<std::size_t>(kPlaces[i].id) != i) return false;
    }
    return std::size(kPlaces) == static_cast<std::size_t>(Control::Count);
}
static_assert(InEnumOrder());

constexpr Control kRipperOrder[] = {C::RomFile,   C::SoundPos, C::OpenRomBtn,  C::RipBtn,
                                    C::SearchBtn, C::ExactRip, C::RipFolderBtn};
constexpr Control kBankInfoOrder[] = {C::CtlFile,       C::OpenCtlBtn,  C::BankInfo,
                                      C::ExportInstBtn, C::ViewInstBtn, C::FindText,
                                      C::SaveInfoBtn};
constexpr Control kExtractorOrder[] = {C::CtlFile2,     C::OpenCtlBtn2, C::TblFile, C::OpenTblBtn,
                                       C::Status,       C::MakeDir,     C::CreaWav, C::CreaAif,
                                       C::CreateSmpBtn, C::CreaRaw,     C::Decode,  C::Drums,
                                       C::OutFolder,    C::OutFolderBtn};
constexpr Control kSoundsOrder[] = {C::SoundOpenBtn, C::PlayBtn,        C::StopBtn,
                                    C::ExportChoice, C::SoundExportBtn, C::SoundTree,
                                    C::SongBank,     C::LoopChoice,     C::FadeChoice};

}  // namespace

std::span<const ControlPlace> ControlPlaces() {
    return kPlaces;
}

const ControlPlace& PlaceOf(Control control) {
    return kPlaces[static_cast<std::size_t>(control)];
}

PlaceRect PlaceAt(const ControlPlace& place, int clientWidth, int clientHeight, int defaultWidth,
                  int defaultHeight) {
    // One axis: the start and the length, given the room grown past the default.
    auto along = [&](int& start, int& length, Anchors low, Anchors high, int grown) {
        const bool toLow = (place.anchors & low) != 0;
        const bool toHigh = (place.anchors & high) != 0;
        if (toLow && toHigh) {
            length += grown;
        } else if (toHigh) {
            start += grown;
        } else if (!toLow) {
            start += grown / 2;
        }
    };
    PlaceRect rect{place.left, place.top, place.width, place.height};
    along(rect.left, rect.width, kAnchorLeft, kAnchorRight,
          std::max(0, clientWidth - defaultWidth));
    along(rect.top, rect.height, kAnchorTop, kAnchorBottom,
          std::max(0, clientHeight - defaultHeight));
    return rect;
}

std::span<const Control> TabOrder(int tab) {
    switch (tab) {
        case 1:
            return kRipperOrder;
        case 2:
            return kBankInfoOrder;
        case 3:
            return kExtractorOrder;
        case 4:
            return kSoundsOrder;
        default:
            return {};
    }
}

}  // namespace bh
