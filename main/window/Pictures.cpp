/*
 * Draws the slider knob as an antialiased ball on a transparent 16 x 16 pixmap, shaded by a radial
 * gradient.
 */
#include "Pictures.h"

#include <QPainter>
#include <QRadialGradient>

namespace vistrel {

QPixmap knobPicture(bool pressed)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred up and left of the ball's middle (8, 8), the gradient puts the highlight there.
    QRadialGradient ball(QPointF(6, 5), 9);
    ball.setColorAt(0, pressed ? QColor(255, 170, 170) : QColor(230, 90, 90));
    ball.setColorAt(1, pressed ? QColor(220, 60, 60) : QColor(120, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ball);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    return pixmap;
}

} // namespace vistrel
