/*
 * Chooses where a window goes next to another one, and finds the window to put it beside.
 * placeBeside cuts the screen into four rooms around the other frame, takes the first that holds
 * the wanted size, and otherwise shrinks the window into the room that keeps the most area.
 */
#include "debugwin/WindowPlacement.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace ravlok::debugwin {

QRect placeBeside(const QRect& other, const QSize& own, const QRect& screen) {
    constexpr int kGap = 8;
    enum Side { Right, Left, Below, Above };
    // Indexed by Side, so the order must match the enum. QRect's right() and bottom() are the last
    // pixels inside: a frame ending at 99 leaves 100 to 107 free and the room starts at 108.
    const QRect rooms[] = {
        QRect(QPoint(other.right() + 1 + kGap, screen.top()), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(other.left() - 1 - kGap, screen.bottom())),
        QRect(QPoint(screen.left(), other.bottom() + 1 + kGap), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(screen.right(), other.top() - 1 - kGap)),
    };
    const auto placeIn = [&](Side side, QSize size) {
        const QRect& room = rooms[side];
        size = size.boundedTo(room.size());
        const auto along = [](int want, int low, int high) {
            // std::clamp needs low <= high, which the max guarantees.
            return std::clamp(want, low, std::max(low, high));
        };
        int x = 0;
        int y = 0;
        if (side == Right || side == Left) {
            x = side == Right ? room.left() : room.right() + 1 - size.width();
            y = along(other.top(), room.top(), room.bottom() + 1 - size.height());
        } else {
            x = along(other.left(), room.left(), room.right() + 1 - size.width());
            y = side == Below ? room.top() : room.bottom() + 1 - size.height();
        }
        return QRect(QPoint(x, y), size);
    };
    // The order of this list is the order of preference.
    for (Side side : {Right, Left, Below, Above})
        if (rooms[side].width() >= own.width() && rooms[side].height() >= own.height())
            return placeIn(side, own);
    Side best = Right;
    long bestArea = -1;
    for (Side side : {Right, Left, Below, Above}) {
        const QSize fit = own.boundedTo(rooms[side].size());
        // A room off the screen has a negative width or height. It counts as 0, since two
        // negatives would multiply to a positive area.
        const long area = fit.isValid() ? long(fit.width()) * fit.height() : 0;
        // Strictly greater, so on a tie the earlier side stays.
        if (area > bestArea) {
            best = side;
            bestArea = area;
        }
    }
    return placeIn(best, own);
}

QWidget* applicationMainWindow(const QWidget* self) {
    QWidget* best = nullptr;
    long bestArea = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == self || !w->isVisible() || !w->isWindow() || w->windowType() == Qt::ToolTip ||
            w->windowType() == Qt::Popup)
            continue;
        const long area = static_cast<long>(w->width()) * w->height();
        // Starting from 0, a window without area is not chosen, and the result stays null when
        // nothing qualifies.
        if (area > bestArea) {
            best = w;
            bestArea = area;
        }
    }
    return best;
}

} // namespace ravlok::debugwin
