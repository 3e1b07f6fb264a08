// What the Windows window adds to the form's table of places (form/controls.h): the client area
// the outer size leaves, and the "Sounds" tab's layout, which the face does itself.
#pragma once

#include <string>

#include "form/controls.h"

namespace bh::win32 {

// What the outer size leaves inside the classic frame. A thicker frame makes the window larger
// rather than cut the tab control.
inline constexpr int kClientWidth = 395;
inline constexpr int kClientHeight = 273;
inline constexpr int kSoundsTab = 4;
inline constexpr int kTabCount = 5;

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

// Where a "Sounds" control lies on a page of the given size, all in pixels at 96 dpi: a row of
// buttons, the files, the tree and the waveform sharing what is left, the note at the bottom.
Box SoundsLayout(Control control, int pageWidth, int pageHeight);

// The text a control is made with: a tab's title, a button's caption, a label's words.
inline std::string FixedText(Control control) {
    return PlaceOf(control).text;
}

}  // namespace bh::win32
