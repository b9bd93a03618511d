/*
 * Paints a turning coin as an ellipse squeezed to the width its angle gives, on a transparent
 * pixmap scaled to the screen's pixel ratio.
 */
#include "changer/CoinFrames.h"

#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <numbers>

QPixmap coinFrame(int frame, QSize size) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);

    // With size 22 the box is 20 wide: frame 0 gives a width of 20, frame 2 about 14.1, and frame
    // 4, where the cosine is 0, the minimum of 3.
    const double angle = (frame % 8) * std::numbers::pi / 8;
    const QRectF box(1, 1, size.width() - 2, size.height() - 2);
    // Seen edge-on the coin still shows its rim.
    const double width = std::max(3.0, box.width() * std::abs(std::cos(angle)));
    const QRectF face(box.center().x() - width / 2, box.top(), width, box.height());

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shine(face.topLeft(), face.bottomRight());
    shine.setColorAt(0, QColor(255, 236, 140));
    shine.setColorAt(1, QColor(196, 150, 30));
    painter.setPen(QPen(QColor(120, 90, 10), 1.2));
    painter.setBrush(shine);
    painter.drawEllipse(face);
    // A coin seen at half width or less has no inner ring; at size 22 those are frames 3, 4 and 5.
    // The side inset shrinks with the width to keep the ring in proportion.
    if (width > box.width() / 2) {
        painter.setPen(QPen(QColor(150, 110, 20), 1.0));
        painter.setBrush(Qt::NoBrush);
        const double inset = box.height() * 0.18;
        painter.drawEllipse(face.adjusted(inset * width / box.width(), inset,
                                          -inset * width / box.width(), -inset));
    }
    return pixmap;
}
