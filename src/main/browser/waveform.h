// A decoded sound drawn as a waveform: the smallest and largest sample of each pixel column,
// the loop's start and end marked, and a time axis in seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

#include "main/browser/player.h"

class QPainter;

namespace bh {

struct WaveformData {
    std::vector<int16_t> samples;
    uint32_t rate = 44100;
    std::optional<PlayLoop> loop;
    QString message;  // shown in place of the waveform when there are no samples to draw
};

constexpr QRgb kWaveColour = 0xFF1F5FAF;
constexpr QRgb kLoopColour = 0xFFD0402A;
constexpr QRgb kWaveBackground = 0xFFFFFFFF;

// The column of area's width (counted from its left) in which sample falls.
int ColumnOfSample(uint64_t sample, uint64_t count, int width);

// Draws into area: the wave above, the time axis in a strip at the bottom (AxisHeight).
void DrawWaveform(QPainter& painter, const QRect& area, const WaveformData& data);
int AxisHeight(const QPainter& painter);

class WaveformView : public QWidget {
    Q_OBJECT

  public:
    explicit WaveformView(QWidget* parent = nullptr);
    void Show(WaveformData data);
    const WaveformData& Data() const { return data_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    WaveformData data_;
};

}  // namespace bh
