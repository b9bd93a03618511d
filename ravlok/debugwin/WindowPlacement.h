#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ravlok::debugwin {

// Where a window of size own goes beside another window's frame on a screen's available area:
// to its right if it fits, else to its left, else below, else above, never over the other.
// Where it fits nowhere in full, it is made smaller to fit the side where it keeps the most of
// its area. The frame to give the window: its place and size.
QRect placeBeside(const QRect& other, const QSize& own, const QRect& screen);

// The application's main window as the debug window sees it: the largest visible top-level
// window other than self, or null.
QWidget* applicationMainWindow(const QWidget* self);

} // namespace ravlok::debugwin
