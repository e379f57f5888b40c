/*
 * Paints the program's pictures in code: a framed landscape with sun and hill, drawn at five sizes
 * into one icon, and a shaded ball for the slider knob. Each starts from a transparent pixmap with
 * antialiasing, so edges blend over any background.
 */
#include "Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace vistrel {

namespace {

QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every measure is a fraction of the side, so one drawing serves all sizes; at 32 pixels the
    // frame starts at 1.92, 4.48 and is 28.16 by 23.04.
    const qreal s = size;
    // A framed landscape: the picture on the desktop.
    const QRectF frame(s * 0.06, s * 0.14, s * 0.88, s * 0.72);
    painter.setPen(QPen(QColor(40, 50, 90), s / 16));
    painter.setBrush(QColor(120, 156, 255));
    painter.drawRoundedRect(frame, s / 16, s / 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 214, 90));
    painter.drawEllipse(QPointF(s * 0.70, s * 0.34), s * 0.09, s * 0.09);
    QPainterPath hill;
    hill.moveTo(frame.left() + s / 32, frame.bottom() - s / 32);
    hill.quadTo(s * 0.35, s * 0.40, s * 0.62, frame.bottom() - s / 32);
    // Closing the path joins the hill's two feet along the frame's bottom.
    hill.closeSubpath();
    painter.setBrush(QColor(60, 150, 80));
    painter.drawPath(hill);
    return pixmap;
}

} // namespace

QIcon vistrelIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(drawIcon(size));
    return icon;
}

QPixmap knobPicture(bool pressed)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre sits up and left of the ball's middle (8, 8), so the ball looks lit
    // from the top left.
    QRadialGradient ball(QPointF(6, 5), 9);
    ball.setColorAt(0, pressed ? QColor(255, 170, 170) : QColor(230, 90, 90));
    ball.setColorAt(1, pressed ? QColor(220, 60, 60) : QColor(120, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ball);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    return pixmap;
}

} // namespace vistrel
