/*
 * Paints a sound's waveform, loop marks and time axis, or a message when there are no samples.
 * SetWaveform copies the data into what the window holds and invalidates it; WaveformProc later
 * calls DrawWaveform with it. DrawWaveform also works on a device context of the caller's, as all
 * it needs comes in its arguments.
 */
#include "win32/waveform.h"

#include <algorithm>
#include <string>

#include "common/file.h"
#include "win32/drawn_control.h"

namespace bh::win32 {
namespace {

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// A pen selected for as long as it lives.
class Pen {
  public:
    Pen(HDC dc, COLORREF colour) : dc_(dc), pen_(CreatePen(PS_SOLID, 1, colour)) {
        old_ = SelectObject(dc_, pen_);
    }
    ~Pen() {
        // The old pen goes back first: a pen must not be deleted while a device context holds it.
        SelectObject(dc_, old_);
        DeleteObject(pen_);
    }
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

  private:
    HDC dc_;
    HPEN pen_;
    HGDIOBJ old_;
};

LRESULT CALLBACK WaveformProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WaveformData* data = KeptData<WaveformData>(window, message);
    LRESULT result = 0;
    const auto paint = [&](HDC dc, const RECT& area) {
        if (data != nullptr) DrawWaveform(dc, area, *data, FontOf(window));
    };
    if (DrawnControlMessage(window, message, wParam, lParam, paint, &result)) return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void DrawWaveform(HDC dc, const RECT& area, const WaveformData& data, HFONT font) {
    HBRUSH background = CreateSolidBrush(Colour(kWaveBackground));
    FillRect(dc, &area, background);
    DeleteObject(background);
    HGDIOBJ oldFont = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT plot = area;
    // The strip below the plot takes the axis labels: an area 100 high with a font of 13 leaves 82
    // for the wave. In a very low area the plot keeps one row.
    plot.bottom = std::max(area.top + 1, area.bottom - (metrics.tmHeight + 5));

    if (data.samples.empty()) {
        SetTextColor(dc, RGB(0x80, 0x80, 0x80));
        const std::wstring text = WideText(data.message);
        // Centred as a block, also when it takes several lines.
        RECT measure = plot;
        // DT_CALCRECT draws nothing; it sets measure to the size of the wrapped text.
        DrawTextW(dc, text.c_str(), -1, &measure, DT_CALCRECT | DT_CENTER | DT_WORDBREAK);
        RECT box = plot;
        // A text of 26 rows in a plot of 82 starts 28 rows down. One higher than the plot starts
        // at its top and loses its end, not its beginning.
        box.top = std::max(
            plot.top, plot.top + (plot.bottom - plot.top - (measure.bottom - measure.top)) / 2);
        DrawTextW(dc, text.c_str(), -1, &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, oldFont);
        return;
    }

    const int width = plot.right - plot.left;
    const int height = plot.bottom - plot.top;
    {
        // The block ends this pen's life before the next is selected, so each one puts back what
        // it found.
        Pen pen(dc, Colour(kWaveColour));
        const std::vector<WaveColumn> columns = WaveColumns(data.samples, width);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // One column of the plot for each entry, the line running from the highest sample's
            // row down to the lowest's.
            const int x = plot.left + static_cast<int>(c);
            // LineTo leaves out its last point.
            Line(dc, x, plot.top + WaveRow(columns[c].high, height), x,
                 plot.top + WaveRow(columns[c].low, height) + 1);
        }
    }
    if (data.loop) {
        Pen pen(dc, Colour(kLoopColour));
        for (uint32_t at : {data.loop->start, data.loop->end}) {
            const int x = plot.left + ColumnOfSample(at, data.samples.size(), width);
            Line(dc, x, plot.top, x, plot.bottom);
        }
    }

    // The time axis: a line under the wave, ticks at round seconds, labels beside the ticks.
    Pen pen(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(0, 0, 0));
    const int y = plot.bottom;
    Line(dc, area.left, y, area.right, y);
    // The sample label is measured in the font selected above, the one the labels are drawn in.
    for (const AxisTick& tick :
         AxisTicks(data.samples.size(), data.rate, width, TextWidth(dc, L"0.000 s"))) {
        const int x = plot.left + tick.column;
        Line(dc, x, y, x, y + 4);
        const std::wstring label = WideText(tick.label);
        const int textWidth = TextWidth(dc, label);
        // Right of the tick, the last ones left of theirs, inside the area.
        const int left = x + 2 + textWidth < area.right ? x + 2 : x - textWidth - 2;
        // A label that fits on neither side is left out; its tick stays.
        if (left < area.left) continue;
        TextOutW(dc, left, y + 2, label.c_str(), static_cast<int>(label.size()));
    }
    SelectObject(dc, oldFont);
}

void RegisterWaveformClass(HINSTANCE instance) {
    RegisterDrawnClass(instance, WaveformProc, kWaveformClass);
}

void SetWaveform(HWND window, const WaveformData& data) {
    auto* held = reinterpret_cast<WaveformData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Without data in the window the call has no effect, and the caller is not told.
    if (held == nullptr) return;
    *held = data;
    InvalidateRect(window, nullptr, FALSE);
}

}  // namespace bh::win32
