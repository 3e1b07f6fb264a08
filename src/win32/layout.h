// What the Windows window adds to the form's table of places (form/controls.h): the "Sounds"
// tab's layout, which the face does itself.
#pragma once

#include <string>

#include "form/controls.h"

namespace bh::win32 {

inline constexpr int kSoundsTab = 4;
inline constexpr int kTabCount = 5;

// Where a "Sounds" control lies on a page of the given size, all in pixels at 96 dpi: a row of
// buttons, the files, the tree and the waveform sharing what is left, the note at the bottom.
PlaceRect SoundsLayout(Control control, int pageWidth, int pageHeight);

// The text a control is made with: a tab's title, a button's caption, a label's words.
inline std::string FixedText(Control control) {
    return PlaceOf(control).text;
}

}  // namespace bh::win32
