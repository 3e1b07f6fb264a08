// What the Windows window's tests share: the common controls and COM set up once, a control's
// text and rectangle read back through the Windows API.
#pragma once

#include <windows.h>

#include <string>

namespace bh::test {

// The control's text, as UTF-8.
// Every test hook unset again, the settings key of the run kept.
void ResetHooks();

std::string TextOf(HWND control);

// The control's rectangle in its parent's client area.
RECT RectInParent(HWND control);

// The width and height of text in the font the control was given.
SIZE TextSize(HWND control, const std::string& text);

// The height of a line of the control's font.
int LineHeight(HWND control);

}  // namespace bh::test
