/*
 * Renders SVG drawings from the compiled-in resources into pixmaps that match the screen's pixel
 * density.
 */
#include "resources/Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace: the macro declares a function of the generated resource code.
static void registerPictures() {
    Q_INIT_RESOURCE(pictures);
}

void initPictures() {
    // The static initialiser registers the resources once, however often this is called.
    static const bool done = (registerPictures(), true);
    (void)done;
}

QPixmap loadPicture(const QString& name, const QSize& size) {
    initPictures();
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    if (!renderer.isValid() || size.isEmpty())
        return QPixmap();
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    // From here the painter works in logical pixels, as target does.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    // A 200x100 drawing in a 96x96 box becomes 96x48, and target then starts at y = 24.
    const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(size, Qt::KeepAspectRatio);
    const QRectF target(
        QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2),
        fitted);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    return pixmap;
}
