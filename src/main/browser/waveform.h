// A decoded sound drawn as a waveform: the smallest and largest sample of each pixel column,
// the loop's start and end marked, and a time axis in seconds.
#pragma once

#include <QWidget>

#include "form/sounds.h"

class QPainter;

namespace bh {

// Draws into area: the wave above, the time axis in a strip at the bottom (AxisHeight).
void DrawWaveform(QPainter& painter, const QRect& area, const WaveformData& data);
int AxisHeight(const QPainter& painter);

class WaveformView : public QWidget {
    Q_OBJECT

  public:
    explicit WaveformView(QWidget* parent = nullptr);
    void Show(const WaveformData& data);
    const WaveformData& Data() const { return data_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    WaveformData data_;
};

}  // namespace bh
