// The faces behind the form's fonts, chosen among those the system has, at the window's dpi.
#pragma once

#include <windows.h>

#include <string>

#include "form/controls.h"

namespace bh::win32 {

// The window's font, a larger one of its face, or the fixed-pitch one.
struct FontSpec {
    int pixels = 11;  // the character height at 96 dpi
    bool fixedPitch = false;
    auto operator<=>(const FontSpec&) const = default;
};

inline FontSpec FontOfPlace(const ControlPlace& place) {
    return {place.fontPixels != 0 ? place.fontPixels : 11, place.fixedPitch};
}

// The first face of the font's list that the system has. At 96 dpi the window's faces begin
// with the bitmap face the sizes were drawn for; at any other dpi with a scalable one of the
// same metrics, since a bitmap face cannot grow with the screen.
std::wstring FaceName(bool fixedPitch, int dpi);

// A font at the dpi; the caller deletes it.
HFONT MakeFont(FontSpec font, int dpi);
// The same face with a character height of pixels as they are, for a caption that needs a
// smaller one to fit.
HFONT MakeFontOfHeight(FontSpec font, int dpi, int pixels);

// Scales a length in pixels at 96 dpi to dpi, as the system scales its own metrics.
inline int Scale(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

}  // namespace bh::win32
