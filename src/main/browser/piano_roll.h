// A song's piano roll in Qt: paints the form's drawing of it and the playhead over it.
#pragma once

#include <QWidget>

#include "form/piano_roll.h"

class QPainter;

namespace bh {

// Paints the drawing's primitives as they are, offset to area's corner.
void PaintDrawing(QPainter& painter, const QRect& area, const Drawing& drawing);

class PianoRollView : public QWidget {
    Q_OBJECT

  public:
    explicit PianoRollView(QWidget* parent = nullptr);
    void Show(const SongView& song);
    // Where the playhead stands, in seconds; negative for none.
    void SetPlayhead(double seconds);
    double Playhead() const { return playhead_; }
    const SongView& Song() const { return song_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SongView song_;
    double playhead_ = -1;
};

}  // namespace bh
