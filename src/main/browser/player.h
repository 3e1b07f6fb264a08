// What the sound browser plays through: a small interface, so that tests hear nothing and see
// what would be played, and a machine without sound output still runs the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAudioFormat>
#include <QIODevice>

namespace bh {

// A loop in samples, from start up to end (exclusive).
struct PlayLoop {
    uint32_t start = 0;
    uint32_t end = 0;
    bool operator==(const PlayLoop&) const = default;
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
    virtual void Stop() = 0;

    // Called when a sound without a loop has played to its end (not after Stop).
    std::function<void()> finished;
};

// What the system player hands its sink: the samples in the output's format, resampled when the
// output runs at another rate, copied to every channel, and round the loop for as long as the
// sink reads; without a loop it runs dry after the last sample.
class PlaybackSource : public QIODevice {
  public:
    PlaybackSource(std::vector<int16_t> samples, uint32_t rate, std::optional<PlayLoop> loop,
                   const QAudioFormat& format);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    float At(double pos) const;
    void Put(char* out, float value) const;

    std::vector<int16_t> samples_;
    std::optional<PlayLoop> loop_;
    QAudioFormat format_;
    double step_ = 1.0;
    double pos_ = 0.0;
    uint32_t end_ = 0;
};

// Plays through the system's default sound output (Qt Multimedia).
std::unique_ptr<SoundPlayer> MakeSystemPlayer();

}  // namespace bh
