// A song's notes as a face draws them: rectangles, lines and texts in ARGB colours, worked out
// here once, so that each face only paints what it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "synth/synth.h"

namespace bh {

struct DrawRect {
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t argb = 0;
};
struct DrawLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint32_t argb = 0;
};
// Text with its top left corner at x, y.
struct DrawLabel {
    int x = 0, y = 0;
    std::string text;
    uint32_t argb = 0;
};

// Painted in this order: the background, the rects, the lines, the texts.
struct Drawing {
    uint32_t background = 0xFFFFFFFF;
    std::vector<DrawRect> rects;
    std::vector<DrawLine> lines;
    std::vector<DrawLabel> texts;
};

// What the piano roll shows of a song: its length, notes and loops, or a message instead.
struct SongView {
    double seconds = 0;
    uint64_t frames = 0;
    uint32_t rate = 44100;
    std::vector<SongNote> notes;
    std::vector<SongLoopMark> loops;
    std::string message;
};

inline constexpr uint32_t kRollBackground = 0xFFFFFFFF;
inline constexpr uint32_t kRollGrid = 0xFFE4E4E4;
inline constexpr uint32_t kRollAxis = 0xFF000000;
inline constexpr uint32_t kLoopStartColour = 0xFF2E9E3A;
inline constexpr uint32_t kLoopJumpColour = 0xFFD0402A;
inline constexpr uint32_t kPlayheadColour = 0xFF000000;

// The colour of a channel's notes, 16 apart.
uint32_t ChannelColour(int channel);

// The roll in width x height pixels: a bar per note (time across, key upwards), a line at each
// loop's beginning and jump back, and a time axis with labels textHeight high along the
// bottom, labels at least labelWidth apart.
Drawing PianoRollDrawing(const SongView& song, int width, int height, int textHeight,
                         int labelWidth);

// The playhead at seconds, over the roll's note area.
DrawLine PlayheadLine(const SongView& song, double seconds, int width, int height, int textHeight);

}  // namespace bh
