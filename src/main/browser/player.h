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

// Plays through the system's default sound output (Qt Multimedia).
std::unique_ptr<SoundPlayer> MakeSystemPlayer();

}  // namespace bh
