/*
 * Feeds 16-bit samples to a Qt Multimedia sink that pulls them through a QIODevice. One source
 * walks a whole sound held in memory and round its loop; the other draws stereo blocks from a
 * stream as it needs them. Both step a fractional position by input rate over output rate,
 * interpolate, and write in the output's sample format. The player stops the old sink, picks a
 * format, then builds and starts the new source and sink; a sink that goes idle is stopped and
 * reported through finished.
 */
#include "main/browser/player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace bh {

PlaybackSource::PlaybackSource(std::vector<int16_t> samples, uint32_t rate,
                               std::optional<PlayLoop> loop, const QAudioFormat& format)
    : samples_(std::move(samples)), loop_(loop), format_(format) {
    // Input samples per output frame: 22050 Hz into 44100 Hz gives 0.5, so each sample spans two
    // output frames. The max keeps a format without a rate from dividing by zero.
    step_ = static_cast<double>(rate) / std::max(1, format.sampleRate());
    end_ = loop_ ? loop_->end : static_cast<uint32_t>(samples_.size());
    open(QIODevice::ReadOnly);
}

qint64 PlaybackSource::bytesAvailable() const {
    // 4096 stands for "more to come" and is no measured amount; past the end only what QIODevice
    // itself has buffered is counted.
    return (pos_ < end_ ? 4096 : 0) + QIODevice::bytesAvailable();
}

qint64 PlaybackSource::readData(char* data, qint64 maxSize) {
    const int frameBytes = format_.bytesPerFrame();
    const int channels = format_.channelCount();
    const int sampleBytes = format_.bytesPerSample();
    qint64 written = 0;
    while (written + frameBytes <= maxSize) {
        if (pos_ >= end_) {
            if (!loop_) break;
            // Taking off the loop's length, rather than jumping to its start, keeps the fraction:
            // with a loop from 100 to 200, 200.5 goes to 100.5.
            pos_ -= loop_->end - loop_->start;
        }
        const float value = At(pos_);
        for (int c = 0; c < channels; ++c) {
            Put(data + written + static_cast<qint64>(c) * sampleBytes, value);
        }
        written += frameBytes;
        pos_ += step_;
    }
    return written;
}

// Linear between neighbours; the neighbour of the loop's last sample is its first.
float PlaybackSource::At(double pos) const {
    const auto i = static_cast<std::size_t>(pos);
    std::size_t next = i + 1;
    if (loop_ && next >= loop_->end) next = loop_->start;
    if (next >= samples_.size()) next = i;
    const double frac = pos - std::floor(pos);
    return static_cast<float>(samples_[i] * (1.0 - frac) + samples_[next] * frac);
}

void PlaybackSource::Put(char* out, float value) const {
    PutSample(out, value, format_.sampleFormat());
}

void PutSample(char* out, float value, QAudioFormat::SampleFormat format) {
    switch (format) {
        case QAudioFormat::UInt8: {
            // Unsigned bytes are centred on 128: -32768 becomes 0, silence 128 and 32767 becomes
            // 255.
            const auto v = static_cast<uint8_t>(static_cast<int>(value) / 256 + 128);
            std::memcpy(out, &v, 1);
            return;
        }
        case QAudioFormat::Int32: {
            const auto v = static_cast<int32_t>(value * 65536.0f);
            std::memcpy(out, &v, 4);
            return;
        }
        case QAudioFormat::Float: {
            const float v = value / 32768.0f;
            std::memcpy(out, &v, 4);
            return;
        }
        default: {
            const auto v = static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
            std::memcpy(out, &v, 2);
            return;
        }
    }
}

StreamSource::StreamSource(std::shared_ptr<FrameSource> source, uint32_t rate,
                           const QAudioFormat& format)
    : source_(std::move(source)), format_(format) {
    step_ = static_cast<double>(rate) / std::max(1, format.sampleRate());
    open(QIODevice::ReadOnly);
}

qint64 StreamSource::bytesAvailable() const {
    return (dry_ ? 0 : 4096) + QIODevice::bytesAvailable();
}

// The next frames after the last one held, which stays first for the step between them.
bool StreamSource::Refill() {
    if (dry_) return false;
    std::vector<int16_t> next(2 * 2048);
    // Fill counts frames, not values: the buffer's 4096 values are 2048 stereo frames. Zero frames
    // ends the stream for good, since dry_ is never cleared.
    const std::size_t n = source_->Fill(next);
    if (n == 0) {
        dry_ = true;
        return false;
    }
    std::vector<int16_t> joined;
    if (!block_.empty()) {
        // Moves the position onto the new block, whose frame 0 is the old last frame: after 2048
        // frames, 2047.5 becomes 0.5, halfway between the kept frame and the first new one. This
        // has to come while block_ still holds the old frames.
        pos_ -= static_cast<double>(block_.size() / 2 - 1);
        joined.assign(block_.end() - 2, block_.end());
    }
    joined.insert(joined.end(), next.begin(), next.begin() + static_cast<std::ptrdiff_t>(2 * n));
    block_ = std::move(joined);
    return true;
}

qint64 StreamSource::readData(char* data, qint64 maxSize) {
    const int frameBytes = format_.bytesPerFrame();
    const int channels = format_.channelCount();
    const int sampleBytes = format_.bytesPerSample();
    qint64 written = 0;
    while (written + frameBytes <= maxSize) {
        std::size_t frames = block_.size() / 2;
        auto i = static_cast<std::size_t>(pos_);
        double frac = pos_ - std::floor(pos_);
        // A position on a whole frame needs that frame alone; one between frames needs the next as
        // well. After a refill the test starts over, because a short block may still not reach the
        // position.
        if (!(i < frames && (frac == 0 || i + 1 < frames)) && Refill()) continue;
        frames = block_.size() / 2;
        i = static_cast<std::size_t>(pos_);
        if (i >= frames) break;
        // At the very end there is no next frame to step towards.
        const std::size_t j = i + 1 < frames ? i + 1 : i;
        frac = pos_ - std::floor(pos_);
        float lr[2];
        for (std::size_t c = 0; c < 2; ++c) {
            lr[c] = static_cast<float>(block_[2 * i + c] * (1.0 - frac) + block_[2 * j + c] * frac);
        }
        for (int c = 0; c < channels; ++c) {
            // A single channel gets the mean of left and right; beyond two the pair repeats, so
            // channel 2 gets left and channel 3 right.
            const float v = channels == 1 ? (lr[0] + lr[1]) / 2 : lr[c % 2];
            PutSample(data + written + static_cast<qint64>(c) * sampleBytes, v,
                      format_.sampleFormat());
        }
        written += frameBytes;
        pos_ += step_;
    }
    return written;
}

namespace {

class SystemPlayer : public SoundPlayer {
  public:
    std::string Unavailable() override {
        if (QMediaDevices::defaultAudioOutput().isNull()) {
            return "No sound output was found on this machine";
        }
        return {};
    }

    void Play(std::vector<int16_t> samples, uint32_t rate, std::optional<PlayLoop> loop) override {
        Stop();
        if (samples.empty()) return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return;
        const QAudioFormat format = OutputFormat(device, rate, 1);
        // A sound without a loop ends by itself: the sink runs dry and is let go.
        Start(device, std::make_unique<PlaybackSource>(std::move(samples), rate, loop, format),
              format);
        sink_->start(source_.get());
    }

    void PlayStream(std::shared_ptr<FrameSource> source, uint32_t rate) override {
        Stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return;
        const QAudioFormat format = OutputFormat(device, rate, 2);
        Start(device, std::make_unique<StreamSource>(std::move(source), rate, format), format);
        // A tenth of a second ahead: the first sound comes soon after Play, the playhead
        // stays near what is heard.
        sink_->setBufferSize(format.bytesForDuration(100000));
        sink_->start(source_.get());
    }

    void Stop() override {
        // The sink reads through a plain pointer to the source, so it is stopped and destroyed
        // before the source goes. Stopping leads to the stopped state, not the idle one, so
        // finished is not called for it.
        if (sink_) sink_->stop();
        sink_.reset();
        source_.reset();
    }

    ~SystemPlayer() override { Stop(); }

  private:
    // The samples as they are where the output takes them, else the output's own format, which
    // the sources convert to.
    static QAudioFormat OutputFormat(const QAudioDevice& device, uint32_t rate, int channels) {
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(rate));
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        // The preferred format may differ in rate, channels and sample type, so the sources work
        // from the format returned here and not from what was asked for.
        if (!device.isFormatSupported(format)) format = device.preferredFormat();
        return format;
    }

    // A sink over source, stopped when it runs dry; the caller starts it, after setting its
    // buffer where it wants one (a started sink no longer takes that).
    void Start(const QAudioDevice& device, std::unique_ptr<QIODevice> source,
               const QAudioFormat& format) {
        source_ = std::move(source);
        sink_ = std::make_unique<QAudioSink>(device, format);
        // The sink is the connection's context as well as its sender, so destroying it drops the
        // handler. Idle is the state of a sink that ran out of data; the stop inside changes the
        // state once more, which the first test ignores.
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(),
                         [this, sink = sink_.get()](QAudio::State state) {
                             if (state != QAudio::IdleState) return;
                             sink->stop();
                             if (finished) finished();
                         });
    }

    std::unique_ptr<QIODevice> source_;
    std::unique_ptr<QAudioSink> sink_;
};

}  // namespace

std::unique_ptr<SoundPlayer> MakeSystemPlayer() {
    return std::make_unique<SystemPlayer>();
}

}  // namespace bh
