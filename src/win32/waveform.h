// The waveform drawn with GDI from the form's columns: the smallest and largest sample of each
// pixel column, the loop's start and end marked, a time axis in seconds; the form's message in
// its place when there is no sound to draw.
#pragma once

#include <windows.h>

#include "form/sounds.h"

namespace bh::win32 {

// Draws into area of dc, the axis labels and the message in font.
void DrawWaveform(HDC dc, const RECT& area, const WaveformData& data, HFONT font);

// The window class of the waveform control: a child that draws the data it was last given.
inline constexpr wchar_t kWaveformClass[] = L"BankhaulWaveform";
void RegisterWaveformClass(HINSTANCE instance);
void SetWaveform(HWND window, const WaveformData& data);

}  // namespace bh::win32
