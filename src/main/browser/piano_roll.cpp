/*
 * Holds a song view and a playhead time and turns them into pixels on each repaint. Setting either
 * one stores it and asks Qt for an update. The paint has the form code lay out rectangles, lines
 * and labels for the present size and font, draws them in that order, and puts the playhead on
 * top.
 */
#include "main/browser/piano_roll.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

namespace bh {

namespace {

// fromRgba keeps the top byte as opacity, which QColor's own constructor from such a number would
// ignore.
QColor Argb(uint32_t argb) {
    return QColor::fromRgba(argb);
}

int LabelWidth(const QFontMetrics& metrics) {
    return metrics.horizontalAdvance(QStringLiteral("00.00 s"));
}

}  // namespace

void PaintDrawing(QPainter& painter, const QRect& area, const Drawing& drawing) {
    painter.fillRect(area, Argb(drawing.background));
    const int x0 = area.left();
    const int y0 = area.top();
    for (const DrawRect& r : drawing.rects) {
        painter.fillRect(x0 + r.x, y0 + r.y, r.width, r.height, Argb(r.argb));
    }
    for (const DrawLine& l : drawing.lines) {
        painter.setPen(Argb(l.argb));
        painter.drawLine(x0 + l.x1, y0 + l.y1, x0 + l.x2, y0 + l.y2);
    }
    // A label gives the top of its text while drawText wants the baseline: top 10 with an ascent
    // of 12 draws at 22.
    const int ascent = painter.fontMetrics().ascent();
    for (const DrawLabel& t : drawing.texts) {
        painter.setPen(Argb(t.argb));
        painter.drawText(x0 + t.x, y0 + t.y + ascent, QString::fromStdString(t.text));
    }
}

PianoRollView::PianoRollView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PianoRollView::Show(const SongView& song) {
    song_ = song;
    update();
}

void PianoRollView::SetPlayhead(double seconds) {
    if (seconds == playhead_) return;
    playhead_ = seconds;
    update();
}

void PianoRollView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = painter.fontMetrics();
    const int textHeight = metrics.height();
    PaintDrawing(painter, rect(),
                 PianoRollDrawing(song_, width(), height(), textHeight, LabelWidth(metrics)));
    if (playhead_ >= 0 && song_.message.empty()) {
        const DrawLine l = PlayheadLine(song_, playhead_, width(), height(), textHeight);
        painter.setPen(QPen(Argb(l.argb), 2));
        painter.drawLine(l.x1, l.y1, l.x2, l.y2);
    }
}

}  // namespace bh
