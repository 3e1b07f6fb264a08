/*
 * Turns a song's notes, loop marks and length into rectangles, lines and texts in pixel
 * coordinates. One mapping from time to column serves notes, loops and playhead, so they agree on
 * where a moment lies. The axis strip comes off the height first, and the keys shown share the
 * rows that are left.
 */
#include "form/piano_roll.h"

#include <algorithm>
#include <cmath>

#include "form/sounds.h"

namespace bh {

namespace {

// The axis takes a row of labels under a tick's length.
int AxisHeight(int textHeight) {
    return textHeight + 6;
}

int XOf(double seconds, double total, int width) {
    // Time 0 is column 0 and the full length is column width - 1: 5 s of 10 s at width 101 gives
    // column 50. Without a length there is nothing to divide by.
    if (total <= 0 || width <= 1) return 0;
    return std::clamp(static_cast<int>(std::lround(seconds / total * (width - 1))), 0, width - 1);
}

}  // namespace

uint32_t ChannelColour(int channel) {
    static constexpr uint32_t kColours[16] = {0xFF1F5FAF, 0xFFD0402A, 0xFF2E9E3A, 0xFFE08A00,
                                              0xFF7B3FB5, 0xFF00939B, 0xFFC2307F, 0xFF6B8E23,
                                              0xFF8C564B, 0xFF1F9FDF, 0xFF5A5A5A, 0xFFB8860B,
                                              0xFF3F51B5, 0xFFE5534B, 0xFF009688, 0xFF9C27B0};
    // As unsigned, a negative channel still gives an index from 0 to 15: -1 gives 15.
    return kColours[static_cast<unsigned>(channel) % 16];
}

Drawing PianoRollDrawing(const SongView& song, int width, int height, int textHeight,
                         int labelWidth) {
    Drawing d;
    d.background = kRollBackground;
    if (width <= 0 || height <= 0) return d;
    if (!song.message.empty() || song.seconds <= 0) {
        d.texts.push_back({4, 4, song.message, kRollAxis});
        return d;
    }
    const int axis = AxisHeight(textHeight);
    const int plot = std::max(1, height - axis);
    // The bounds start crossed, so a song without notes leaves low above high and falls back to
    // key 60.
    int low = 127;
    int high = 0;
    for (const SongNote& n : song.notes) {
        low = std::min<int>(low, n.key);
        high = std::max<int>(high, n.key);
    }
    if (low > high) low = high = 60;
    // A little room above and below, and never fewer keys than an octave.
    low = std::max(0, low - 2);
    // Notes from 60 to 64 give low 58 and high 70, so 13 keys.
    high = std::min(127, std::max(high + 2, low + 12));
    const int keys = high - low + 1;
    // Higher keys get smaller rows: with 130 rows for keys 58 to 70, key 70 starts at row 0 and
    // key 58 at row 120.
    auto yOf = [&](int key) { return (high - key) * plot / keys; };
    const int keyHeight = std::max(1, plot / keys);

    // A faint line at every C, so the eye finds its octave.
    for (int key = low; key <= high; ++key) {
        if (key % 12 == 0)
            d.lines.push_back(
                {0, yOf(key) + keyHeight, width - 1, yOf(key) + keyHeight, kRollGrid});
    }
    d.rects.reserve(song.notes.size());
    for (const SongNote& n : song.notes) {
        const int x1 = XOf(n.start, song.seconds, width);
        const int x2 = XOf(n.end, song.seconds, width);
        // A note shorter than a column still gets one column.
        d.rects.push_back(
            {x1, yOf(n.key), std::max(1, x2 - x1), keyHeight, ChannelColour(n.channel)});
    }
    for (const SongLoopMark& m : song.loops) {
        const int x = XOf(m.seconds, song.seconds, width);
        d.lines.push_back({x, 0, x, plot - 1, m.start ? kLoopStartColour : kLoopJumpColour});
    }
    d.lines.push_back({0, plot, width - 1, plot, kRollAxis});
    for (const AxisTick& t : AxisTicks(song.frames, song.rate, width, labelWidth)) {
        d.lines.push_back({t.column, plot, t.column, plot + 3, kRollAxis});
        const int x = std::clamp(t.column - labelWidth / 4, 0, std::max(0, width - labelWidth));
        d.texts.push_back({t.column == 0 ? 0 : x, plot + 4, t.label, kRollAxis});
    }
    return d;
}

DrawLine PlayheadLine(const SongView& song, double seconds, int width, int height, int textHeight) {
    const int x = XOf(seconds, song.seconds, width);
    // Ends one row above the axis line, as the loop lines do.
    return {x, 0, x, std::max(0, height - AxisHeight(textHeight) - 1), kPlayheadColour};
}

}  // namespace bh
