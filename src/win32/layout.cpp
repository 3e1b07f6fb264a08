#include "win32/layout.h"

#include <algorithm>

namespace bh::win32 {
namespace {

constexpr int kMargin = 4;
constexpr int kGap = 4;
constexpr int kButtonHeight = 25;
constexpr int kLineHeight = 13;
constexpr int kChoiceHeight = 21;
constexpr int kChoiceWidth = 80;

}  // namespace

PlaceRect SoundsLayout(Control control, int pageWidth, int pageHeight) {
    const int width = std::max(0, pageWidth - 2 * kMargin);
    // The buttons' row: the wider two carry "..." for the dialog they open; all are as narrow as
    // their texts allow, so that the export's choice beside them shows whole at the first size.
    struct ButtonPlace {
        Control control;
        int left, width;
    };
    constexpr ButtonPlace kButtons[] = {{Control::SoundOpenBtn, 0, 66},
                                        {Control::PlayBtn, 70, 52},
                                        {Control::StopBtn, 126, 52},
                                        {Control::SoundExportBtn, 182, 66}};
    for (const ButtonPlace& b : kButtons) {
        if (control == b.control) return {kMargin + b.left, kMargin, b.width, kButtonHeight};
    }
    // What Export writes, beside it; the songs' bank, loops and fade on a row of their own.
    if (control == Control::ExportChoice) {
        return {kMargin + 254, kMargin + 2, std::max(60, width - 254), kChoiceHeight};
    }
    const int songTop = kMargin + kButtonHeight + kGap;
    const int bankWidth = std::max(60, width - 2 * (kChoiceWidth + kGap));
    if (control == Control::SongBank) return {kMargin, songTop, bankWidth, kChoiceHeight};
    if (control == Control::LoopChoice) {
        return {kMargin + bankWidth + kGap, songTop, kChoiceWidth, kChoiceHeight};
    }
    if (control == Control::FadeChoice) {
        return {kMargin + bankWidth + kChoiceWidth + 2 * kGap, songTop, kChoiceWidth,
                kChoiceHeight};
    }
    const int filesTop = songTop + kChoiceHeight + kGap;
    if (control == Control::SoundFiles) return {kMargin, filesTop, width, kLineHeight};
    const int noteTop = std::max(filesTop, pageHeight - kMargin - kLineHeight);
    if (control == Control::SoundNote) return {kMargin, noteTop, width, kLineHeight};
    // The tree and the wave share the rest; the wave is what the tab is for, it gets as much.
    const int top = filesTop + kLineHeight + kGap;
    const int rest = std::max(0, noteTop - kGap - top);
    const int treeHeight = std::max(0, (rest - kGap) / 2);
    if (control == Control::SoundTree) return {kMargin, top, width, treeHeight};
    if (control == Control::Waveform || control == Control::PianoRoll) {
        const int waveTop = top + treeHeight + kGap;
        return {kMargin, waveTop, width, std::max(0, noteTop - kGap - waveTop)};
    }
    return {};
}

}  // namespace bh::win32
