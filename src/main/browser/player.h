// The Qt face's sound output: the samples fed to Qt Multimedia's sink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAudioFormat>
#include <QIODevice>

#include "form/player.h"

namespace bh {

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

// A stream of stereo frames in the output's format: resampled when the output runs at another
// rate, mixed down for a single channel; it runs dry when the stream does.
class StreamSource : public QIODevice {
  public:
    StreamSource(std::shared_ptr<FrameSource> source, uint32_t rate, const QAudioFormat& format);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    bool Refill();

    std::shared_ptr<FrameSource> source_;
    QAudioFormat format_;
    double step_ = 1.0;
    double pos_ = 0.0;            // in frames of block_
    std::vector<int16_t> block_;  // stereo; its last frame kept for the next block's start
    bool dry_ = false;
};

// Writes one sample value in the output's sample format.
void PutSample(char* out, float value, QAudioFormat::SampleFormat format);

// Plays through the system's default sound output (Qt Multimedia).
std::unique_ptr<SoundPlayer> MakeSystemPlayer();

}  // namespace bh
