// What the Sounds tab plays through: a small interface, so that tests hear nothing and see what
// would be played, and a machine without sound output still runs the window. Each face gives
// the system's player (Qt Multimedia, waveOut).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bh {

// A loop in samples, from start up to end (exclusive).
struct PlayLoop {
    uint32_t start = 0;
    uint32_t end = 0;
    bool operator==(const PlayLoop&) const = default;
};

// Interleaved stereo frames made as they are asked for (a song rendered as it plays). Fill may
// be called from the output's own thread; it is never called twice at once.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    // Up to out.size() / 2 frames; 0 once there are no more.
    virtual std::size_t Fill(std::span<int16_t> out) = 0;
};

class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Why nothing can be played here, or an empty text when sound can be played.
    virtual std::string Unavailable() = 0;
    // Plays mono 16-bit samples at rate from the first; with a loop, the samples up to its end
    // and then the loop again and again, until Stop. Replaces whatever was playing.
    virtual void Play(std::vector<int16_t> samples, uint32_t rate,
                      std::optional<PlayLoop> loop) = 0;
    // Plays the source's frames at rate until it runs dry or Stop; replaces whatever was
    // playing. A player that streams nothing leaves it unplayed.
    virtual void PlayStream(std::shared_ptr<FrameSource> source, uint32_t rate) {
        (void)source;
        (void)rate;
    }
    virtual void Stop() = 0;

    // Called when a sound without a loop, or a stream, has played to its end (not after Stop).
    std::function<void()> finished;
};

}  // namespace bh
