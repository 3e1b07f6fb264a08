// A song's piano roll drawn with GDI: the form's drawing of it painted as it is, and the
// playhead over it.
#pragma once

#include <windows.h>

#include <functional>

#include "form/piano_roll.h"

namespace bh::win32 {

// Paints the drawing's primitives into dc, offset to area's corner, the texts in font.
void PaintDrawing(HDC dc, const RECT& area, const Drawing& drawing, HFONT font);

// The window class of the piano roll control: a child that draws the song it was last given.
inline constexpr wchar_t kPianoRollClass[] = L"BankhaulPianoRoll";
void RegisterPianoRollClass(HINSTANCE instance);
void SetPianoRoll(HWND window, const SongView& song);
// Seconds into the song; negative for none.
void SetPlayhead(HWND window, double seconds);
double PlayheadOf(HWND window);
// While given, the playhead follows where it says, asked a few dozen times a second.
void FollowPlayhead(HWND window, std::function<double()> where);
// The drawing the window last painted, for tests.
const Drawing& DrawingOf(HWND window);

}  // namespace bh::win32
