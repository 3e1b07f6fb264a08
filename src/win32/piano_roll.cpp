/*
 * Keeps a song in a child window and paints its roll, with the playhead's line on top. The setters
 * write to the RollData held in the window's user data and invalidate the window; the painting
 * comes later, through RollProc's paint callback. While a follow function is set, a timer asks it
 * for the position and hands that to SetPlayhead. On a window without data the setters do nothing,
 * and the getters give -1 or an empty drawing.
 */
#include "win32/piano_roll.h"

#include <algorithm>
#include <string>

#include "common/file.h"
#include "win32/drawn_control.h"

namespace bh::win32 {
namespace {

struct RollData {
    SongView song;
    double playhead = -1;
    Drawing drawn;
    std::function<double()> follow;
};

constexpr UINT_PTR kPlayheadTimer = 1;

RollData* DataOf(HWND window) {
    return reinterpret_cast<RollData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The drawing is worked out anew on each paint from the client size, the font's height and the
// width of a sample label, so a resize or another font needs no step of its own. The result stays
// in data.drawn, which DrawingOf hands out.
void Paint(HWND window, HDC dc, RollData& data) {
    RECT area;
    GetClientRect(window, &area);
    HFONT font = FontOf(window);
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE label{};
    GetTextExtentPoint32W(dc, L"00.00 s", 7, &label);
    SelectObject(dc, old);
    data.drawn = PianoRollDrawing(data.song, area.right, area.bottom, metrics.tmHeight, label.cx);
    PaintDrawing(dc, area, data.drawn, font);
    // A negative playhead means none, and a song that carries a message is painted without one.
    if (data.playhead >= 0 && data.song.message.empty()) {
        const DrawLine l =
            PlayheadLine(data.song, data.playhead, area.right, area.bottom, metrics.tmHeight);
        HPEN pen = CreatePen(PS_SOLID, 2, Colour(l.argb));
        HGDIOBJ was = SelectObject(dc, pen);
        MoveToEx(dc, l.x1, l.y1, nullptr);
        LineTo(dc, l.x2, l.y2 + 1);
        SelectObject(dc, was);
        DeleteObject(pen);
    }
}

LRESULT CALLBACK RollProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RollData* data = KeptData<RollData>(window, message);
    LRESULT result = 0;
    // The moving playhead redraws the roll often; the drawn control paints it without flicker.
    const auto paint = [&](HDC dc, const RECT&) {
        if (data != nullptr) Paint(window, dc, *data);
    };
    if (DrawnControlMessage(window, message, wParam, lParam, paint, &result)) return result;
    if (message == WM_TIMER) {
        // The tick goes through SetPlayhead, so it repaints just when the position has moved.
        if (wParam == kPlayheadTimer && data != nullptr && data->follow) {
            SetPlayhead(window, data->follow());
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void PaintDrawing(HDC dc, const RECT& area, const Drawing& drawing, HFONT font) {
    HBRUSH background = CreateSolidBrush(Colour(drawing.background));
    FillRect(dc, &area, background);
    DeleteObject(background);
    for (const DrawRect& r : drawing.rects) {
        HBRUSH brush = CreateSolidBrush(Colour(r.argb));
        const RECT box{area.left + r.x, area.top + r.y, area.left + r.x + r.width,
                       area.top + r.y + r.height};
        FillRect(dc, &box, brush);
        DeleteObject(brush);
    }
    for (const DrawLine& l : drawing.lines) {
        HPEN pen = CreatePen(PS_SOLID, 1, Colour(l.argb));
        HGDIOBJ old = SelectObject(dc, pen);
        // A level line from x 3 to x 10 is drawn to 11, so that 10 is painted too, and its y
        // stays; an upright one keeps its x and goes one row further instead.
        MoveToEx(dc, area.left + l.x1, area.top + l.y1, nullptr);
        // LineTo leaves out its last point.
        LineTo(dc, area.left + l.x2 + (l.x1 == l.x2 ? 0 : 1),
               area.top + l.y2 + (l.y1 == l.y2 ? 0 : 1));
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    HGDIOBJ oldFont = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (const DrawLabel& t : drawing.texts) {
        SetTextColor(dc, Colour(t.argb));
        const std::wstring text = WideText(t.text);
        TextOutW(dc, area.left + t.x, area.top + t.y, text.c_str(), static_cast<int>(text.size()));
    }
    SelectObject(dc, oldFont);
}

void RegisterPianoRollClass(HINSTANCE instance) {
    RegisterDrawnClass(instance, RollProc, kPianoRollClass);
}

void SetPianoRoll(HWND window, const SongView& song) {
    if (RollData* data = DataOf(window)) {
        data->song = song;
        InvalidateRect(window, nullptr, FALSE);
    }
}

void SetPlayhead(HWND window, double seconds) {
    RollData* data = DataOf(window);
    // An equal position, such as a tick while the song stands still, costs no repaint.
    if (data == nullptr || data->playhead == seconds) return;
    data->playhead = seconds;
    InvalidateRect(window, nullptr, FALSE);
}

double PlayheadOf(HWND window) {
    const RollData* data = DataOf(window);
    return data != nullptr ? data->playhead : -1;
}

void FollowPlayhead(HWND window, std::function<double()> where) {
    RollData* data = DataOf(window);
    if (data == nullptr) return;
    data->follow = std::move(where);
    if (data->follow) {
        // 40 ms makes 25 ticks a second. SetTimer with an id already running replaces that timer,
        // so a second call needs no KillTimer first.
        SetTimer(window, kPlayheadTimer, 40, nullptr);
        SetPlayhead(window, data->follow());
    } else {
        // An empty function ends the following and takes the line away.
        KillTimer(window, kPlayheadTimer);
        SetPlayhead(window, -1);
    }
}

const Drawing& DrawingOf(HWND window) {
    // Static, because the reference returned must outlive the call.
    static const Drawing kNone;
    const RollData* data = DataOf(window);
    return data != nullptr ? data->drawn : kNone;
}

}  // namespace bh::win32
