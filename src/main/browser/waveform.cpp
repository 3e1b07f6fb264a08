#include "main/browser/waveform.h"

#include <algorithm>

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

namespace bh {

int AxisHeight(const QPainter& painter) {
    return painter.fontMetrics().height() + 5;
}

void DrawWaveform(QPainter& painter, const QRect& area, const WaveformData& data) {
    painter.fillRect(area, QColor(kWaveBackground));
    const int axis = AxisHeight(painter);
    const QRect plot(area.left(), area.top(), area.width(), std::max(1, area.height() - axis));
    const auto count = static_cast<uint64_t>(data.samples.size());
    if (count == 0) {
        painter.setPen(Qt::darkGray);
        painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromStdString(data.message));
        return;
    }

    const int width = plot.width();
    painter.setPen(QColor(kWaveColour));
    const std::vector<WaveColumn> columns = WaveColumns(data.samples, width);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const WaveColumn& column = columns[static_cast<std::size_t>(c)];
        const int x = plot.left() + c;
        painter.drawLine(x, plot.top() + WaveRow(column.high, plot.height()), x,
                         plot.top() + WaveRow(column.low, plot.height()));
    }

    if (data.loop) {
        painter.setPen(QColor(kLoopColour));
        for (uint32_t at : {data.loop->start, data.loop->end}) {
            const int x = plot.left() + ColumnOfSample(at, count, width);
            painter.drawLine(x, plot.top(), x, plot.bottom());
        }
    }

    // The time axis: a line under the wave, ticks at round seconds, labels beside the ticks.
    const int y = plot.bottom() + 1;
    painter.setPen(Qt::black);
    painter.drawLine(area.left(), y, area.right(), y);
    const QFontMetrics metrics = painter.fontMetrics();
    for (const AxisTick& tick :
         AxisTicks(count, data.rate, width, metrics.horizontalAdvance(QStringLiteral("0.000 s")))) {
        const int x = plot.left() + tick.column;
        painter.drawLine(x, y, x, y + 3);
        const QString label = QString::fromStdString(tick.label);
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

void WaveformView::Show(const WaveformData& data) {
    data_ = data;
    update();
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawWaveform(painter, rect(), data_);
}

}  // namespace bh
