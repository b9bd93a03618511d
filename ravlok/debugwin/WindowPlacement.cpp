#include "debugwin/WindowPlacement.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace ravlok::debugwin {

QPoint placeBeside(const QRect& other, const QSize& own, const QRect& screen) {
    constexpr int kGap = 8;
    const int roomRight = screen.right() - other.right() - kGap;
    const int roomLeft = other.left() - screen.left() - kGap;
    const int roomBelow = screen.bottom() - other.bottom() - kGap;
    const int roomAbove = other.top() - screen.top() - kGap;
    const auto clampY = [&](int y) {
        return std::clamp(y, screen.top(),
                          std::max(screen.top(), screen.bottom() + 1 - own.height()));
    };
    const auto clampX = [&](int x) {
        return std::clamp(x, screen.left(),
                          std::max(screen.left(), screen.right() + 1 - own.width()));
    };
    if (roomRight >= own.width())
        return {other.right() + 1 + kGap, clampY(other.top())};
    if (roomLeft >= own.width())
        return {other.left() - kGap - own.width(), clampY(other.top())};
    if (roomBelow >= own.height())
        return {clampX(other.left()), other.bottom() + 1 + kGap};
    if (roomAbove >= own.height())
        return {clampX(other.left()), other.top() - kGap - own.height()};
    // Nowhere in full: hug the screen's edge on the side with the most room.
    const int best = std::max({roomRight, roomLeft, roomBelow, roomAbove});
    if (best == roomRight)
        return {screen.right() + 1 - own.width(), clampY(other.top())};
    if (best == roomLeft)
        return {screen.left(), clampY(other.top())};
    if (best == roomBelow)
        return {clampX(other.left()), screen.bottom() + 1 - own.height()};
    return {clampX(other.left()), screen.top()};
}

QWidget* applicationMainWindow(const QWidget* self) {
    QWidget* best = nullptr;
    long bestArea = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == self || !w->isVisible() || !w->isWindow() || w->windowType() == Qt::ToolTip ||
            w->windowType() == Qt::Popup)
            continue;
        const long area = static_cast<long>(w->width()) * w->height();
        if (area > bestArea) {
            best = w;
            bestArea = area;
        }
    }
    return best;
}

} // namespace ravlok::debugwin
