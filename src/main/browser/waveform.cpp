#include "main/browser/waveform.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>

namespace bh {

int ColumnOfSample(uint64_t sample, uint64_t count, int width) {
    if (count == 0 || width <= 0) return 0;
    const uint64_t column = sample * static_cast<uint64_t>(width) / count;
    return static_cast<int>(std::min<uint64_t>(column, static_cast<uint64_t>(width - 1)));
}

int AxisHeight(const QPainter& painter) {
    return painter.fontMetrics().height() + 5;
}

namespace {

// The row of a sample value: full scale upwards at the top, silence on the middle row (the
// range's centre lies half a step above 0).
int RowOf(int32_t value, const QRect& plot) {
    const double fromTop = (32767.5 - value) / 65535.0 * (plot.height() - 1);
    return plot.top() + std::clamp(static_cast<int>(std::lround(fromTop)), 0, plot.height() - 1);
}

// A step of 1, 2 or 5 times a power of ten that leaves room for a label between ticks.
double TickStep(double seconds, int width, int labelWidth) {
    const int ticks = std::max(1, width / std::max(1, labelWidth * 2));
    const double raw = seconds / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10.0 * power;
}

QString SecondsText(double t, double step) {
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 6);
    return QString::number(t, 'f', decimals) + QStringLiteral(" s");
}

}  // namespace

void DrawWaveform(QPainter& painter, const QRect& area, const WaveformData& data) {
    painter.fillRect(area, QColor(kWaveBackground));
    const int axis = AxisHeight(painter);
    const QRect plot(area.left(), area.top(), area.width(), std::max(1, area.height() - axis));
    const auto count = static_cast<uint64_t>(data.samples.size());
    if (count == 0) {
        painter.setPen(Qt::darkGray);
        painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, data.message);
        return;
    }

    const int width = plot.width();
    painter.setPen(QColor(kWaveColour));
    for (int c = 0; c < width; ++c) {
        const uint64_t from = static_cast<uint64_t>(c) * count / static_cast<uint64_t>(width);
        uint64_t to = static_cast<uint64_t>(c + 1) * count / static_cast<uint64_t>(width);
        to = std::max(to, from + 1);
        int16_t lo = data.samples[from];
        int16_t hi = lo;
        for (uint64_t k = from + 1; k < to && k < count; ++k) {
            lo = std::min(lo, data.samples[k]);
            hi = std::max(hi, data.samples[k]);
        }
        const int x = plot.left() + c;
        painter.drawLine(x, RowOf(hi, plot), x, RowOf(lo, plot));
    }

    if (data.loop) {
        QPen pen{QColor(kLoopColour)};
        painter.setPen(pen);
        for (uint32_t at : {data.loop->start, data.loop->end}) {
            const int x = plot.left() + ColumnOfSample(at, count, width);
            painter.drawLine(x, plot.top(), x, plot.bottom());
        }
    }

    // The time axis: a line under the wave, ticks at round seconds, labels beside the ticks.
    const int y = plot.bottom() + 1;
    painter.setPen(Qt::black);
    painter.drawLine(area.left(), y, area.right(), y);
    const double seconds = static_cast<double>(count) / std::max<uint32_t>(1, data.rate);
    const QFontMetrics metrics = painter.fontMetrics();
    const double step =
        TickStep(seconds, width, metrics.horizontalAdvance(QStringLiteral("0.000 s")));
    for (int k = 0;; ++k) {
        const double t = k * step;
        if (t > seconds) break;
        const int x = plot.left() + static_cast<int>(std::lround(t / seconds * (width - 1)));
        painter.drawLine(x, y, x, y + 3);
        const QString label = SecondsText(t, step);
        const int textWidth = metrics.horizontalAdvance(label);
        // The labels sit right of their ticks, the last ones left of theirs, inside the area.
        const int left = x + textWidth + 2 <= area.right() ? x + 2 : x - textWidth - 2;
        if (left < area.left()) continue;
        painter.drawText(QRect(left, y + 2, textWidth + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, label);
    }
}

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WaveformView::Show(WaveformData data) {
    data_ = std::move(data);
    update();
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawWaveform(painter, rect(), data_);
}

}  // namespace bh
