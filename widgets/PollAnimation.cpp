/*
 * Renders the frames once, at construction, into labels stacked on the same spot; animating then
 * means only changing which label is visible.
 */
#include "widgets/PollAnimation.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace: the macro declares a function of the generated resource code.
static void registerAnimationFrames() {
    Q_INIT_RESOURCE(anim);
}

namespace {

QPixmap renderFrame(const QString& path, int size) {
    // The pixmap is sized in device pixels: size 32 at ratio 2 gives 64 by 64, while the painter
    // still draws in 0 to 32.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        qWarning("animation frame %s is missing", qPrintable(path));
        // A transparent pixmap stands in for the missing frame, so the animation shows a gap there
        // and goes on.
        return pixmap;
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

PollAnimation::PollAnimation(QWidget* parent, Kind kind, int size) : QWidget(parent) {
    static const bool registered = (registerAnimationFrames(), true);
    (void)registered;
    setFixedSize(size, size);
    const QString set = kind == Kind::Coin ? QStringLiteral("coin") : QStringLiteral("note");
    for (int i = 0; i < Frames; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Imgcn%1").arg(i));
        label->setGeometry(0, 0, size, size);
        label->setPixmap(renderFrame(QStringLiteral(":/anim/%1%2.svg").arg(set).arg(i), size));
        label->hide();
        m_frames[i] = label;
    }
}

void PollAnimation::showOnly(int frame) {
    for (int i = 0; i < Frames; ++i)
        m_frames[i]->setVisible(i == frame);
}

void PollAnimation::hideAll() {
    // No frame has index -1, so each label gets hidden.
    showOnly(-1);
}

int PollAnimation::visibleFrame() const {
    for (int i = 0; i < Frames; ++i) {
        // isHidden looks at the label's own state, so the frame is found even while the window
        // around it is not shown.
        if (!m_frames[i]->isHidden())
            return i;
    }
    return -1;
}

QLabel* PollAnimation::frame(int index) const {
    return index >= 0 && index < Frames ? m_frames[index] : nullptr;
}
