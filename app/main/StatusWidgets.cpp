/*
 * Paints TSignalBar as maximum() rounded columns of rising height. Columns below position_ are
 * filled in the level colour, lightened towards the first column. The rest are painted in a fixed
 * light grey. setPosition() clamps the value to 0..maximum() and leaves repainting to the caller.
 */
#include "StatusWidgets.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tessaro {

TSignalBar::TSignalBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TSignalBar::setPosition(int bars)
{
    position_ = std::clamp(bars, 0, maximum());
}

void TSignalBar::setLevelColour(const QColor &colour)
{
    colour_ = colour;
    update();
}

void TSignalBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int steps = maximum();
    const qreal gap = 3;
    // Column width example: a 46-pixel widget with 5 steps and 3-pixel gaps gives (46 − 12) / 5 =
    // 6.8 pixels.
    const qreal w = (width() - gap * (steps - 1)) / steps;
    const QColor empty(0xE4, 0xE8, 0xED);
    for (int i = 0; i < steps; ++i) {
        // Heights rise linearly: column 0 is 0.28 + 0.72 × 1/5 = 0.424 of the height, and column 4
        // is the full height.
        const qreal h = height() * (0.28 + 0.72 * (i + 1) / steps);
        const QRectF column(i * (w + gap), height() - h, w, h);
        QColor fill = empty;
        if (i < position_) {
            // Strongest at the top level, lighter towards the first.
            const qreal fade = 0.35 * (steps - 1 - i) / (steps - 1);
            fill = QColor::fromRgbF(colour_.redF() + (1 - colour_.redF()) * fade,
                                    colour_.greenF() + (1 - colour_.greenF()) * fade,
                                    colour_.blueF() + (1 - colour_.blueF()) * fade);
            if (!isEnabled())
                fill.setAlphaF(0.7);
        }
        QPainterPath path;
        path.addRoundedRect(column, 1.5, 1.5);
        painter.fillPath(path, fill);
    }
}

}  // namespace tessaro
