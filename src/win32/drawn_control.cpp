/*
 * Shared groundwork for controls that paint themselves: class registration, font keeping and
 * flicker-free painting. A control's window procedure passes its messages to DrawnControlMessage
 * with a paint function; true means the message is answered and *result is the value to return,
 * false leaves it to the caller. The font is kept as a window property, so no object per control
 * is needed.
 */
#include "win32/drawn_control.h"

#include <algorithm>

namespace bh::win32 {
namespace {

constexpr wchar_t kFontProp[] = L"BankhaulFont";

}  // namespace

COLORREF Colour(uint32_t argb) {
    // The alpha byte is dropped and the order turns round: 0xFF102030 becomes 0x00302010.
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

void RegisterDrawnClass(HINSTANCE instance, WNDPROC proc, const wchar_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

HFONT FontOf(HWND window) {
    return reinterpret_cast<HFONT>(GetPropW(window, kFontProp));
}

bool DrawnControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                         const std::function<void(HDC, const RECT&)>& paint, LRESULT* result) {
    *result = 0;
    switch (message) {
        case WM_NCDESTROY:
            // Properties must be removed before the window is gone. The font itself is not deleted
            // here.
            RemovePropW(window, kFontProp);
            *result = DefWindowProcW(window, message, wParam, lParam);
            return true;
        case WM_ERASEBKGND:
            *result = 1;
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT area;
            GetClientRect(window, &area);
            HDC memory = CreateCompatibleDC(dc);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, area.right),
                                                    std::max<LONG>(1, area.bottom));
            HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
            // Nothing erases the background, so paint must cover the whole area; it draws off
            // screen and the result is copied in one go.
            paint(memory, area);
            BitBlt(dc, 0, 0, area.right, area.bottom, memory, 0, 0, SRCCOPY);
            // A bitmap cannot be deleted while it is selected, so the old one goes back first.
            SelectObject(memory, oldBitmap);
            DeleteObject(bitmap);
            DeleteDC(memory);
            EndPaint(window, &ps);
            return true;
        }
        case WM_SETFONT:
            SetPropW(window, kFontProp, reinterpret_cast<HANDLE>(wParam));
            if (LOWORD(lParam) != 0) InvalidateRect(window, nullptr, FALSE);
            return true;
        case WM_GETFONT:
            *result = reinterpret_cast<LRESULT>(FontOf(window));
            return true;
        case WM_SIZE:
            InvalidateRect(window, nullptr, FALSE);
            return true;
        default:
            return false;
    }
}

}  // namespace bh::win32
