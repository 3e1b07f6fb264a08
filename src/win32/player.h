// Sound through the system's waveOut output: mono 16-bit samples at the sound's own rate, the
// loop played round until Stop; or a song's stereo frames as they are rendered.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "form/player.h"

namespace bh::win32 {

// What the output is handed, block by block: the samples up to the loop's end, then the loop
// again and again; without a loop (or with one that holds nothing) up to the last sample.
class PlaybackCursor {
  public:
    PlaybackCursor() = default;
    PlaybackCursor(std::vector<int16_t> samples, std::optional<PlayLoop> loop);
    // Fills the front of out and returns how many samples it filled: fewer than out's size only
    // when the sound has run out, none once it has.
    std::size_t Fill(std::span<int16_t> out);

  private:
    std::vector<int16_t> samples_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;        // where the samples run out, or where the loop turns back
    std::size_t loopStart_ = 0;  // where it turns back to
    bool looping_ = false;
};

class WaveOutPlayer : public SoundPlayer {
  public:
    WaveOutPlayer();
    ~WaveOutPlayer() override;
    WaveOutPlayer(const WaveOutPlayer&) = delete;
    WaveOutPlayer& operator=(const WaveOutPlayer&) = delete;

    // Why nothing can be played here, or an empty text.
    std::string Unavailable() override;
    // Replaces whatever was playing. An output that cannot be opened is an Error.
    void Play(std::vector<int16_t> samples, uint32_t rate, std::optional<PlayLoop> loop) override;
    // A song's stereo frames, asked for a block at a time as the output hands blocks back.
    void PlayStream(std::shared_ptr<FrameSource> source, uint32_t rate) override;
    void Stop() override;
    bool Playing() const { return out_ != nullptr; }

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void BlockDone(HWAVEOUT out, WAVEHDR* header);
    bool Queue(WAVEHDR& header, std::vector<int16_t>& block);
    void Start(uint32_t rate, uint16_t channels);
    void Close();

    static constexpr std::size_t kBlocks = 4;
    HWND window_ = nullptr;  // receives the output's messages
    HWAVEOUT out_ = nullptr;
    PlaybackCursor cursor_;
    std::shared_ptr<FrameSource> stream_;  // when a song plays
    std::array<WAVEHDR, kBlocks> headers_{};
    std::array<std::vector<int16_t>, kBlocks> blocks_;
    int queued_ = 0;
};

}  // namespace bh::win32
