// What the window's drawn child controls (the waveform, the piano roll) do alike: the data each
// keeps in its window, the font it is given, and painting through a bitmap of its size.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

namespace bh::win32 {

COLORREF Colour(uint32_t argb);

// The data of type T a drawn control keeps: made at WM_NCCREATE, deleted at WM_NCDESTROY (then
// nullptr), else the one made; nullptr before it is made.
template <class T>
T* KeptData(HWND window, UINT message) {
    if (message == WM_NCCREATE) {
        auto* made = new T;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
        return made;
    }
    auto* kept = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        delete kept;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return nullptr;
    }
    return kept;
}

// The window class of a drawn control, named name, its messages handled by proc.
void RegisterDrawnClass(HINSTANCE instance, WNDPROC proc, const wchar_t* name);

// The font WM_SETFONT gave the control, or none.
HFONT FontOf(HWND window);

// Handles the messages every drawn control handles alike (its font, a resize, painting, which
// calls paint with a memory DC and the client area, so that a redraw does not flicker) and puts
// the answer in *result; false for any other message.
bool DrawnControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                         const std::function<void(HDC, const RECT&)>& paint, LRESULT* result);

}  // namespace bh::win32
