#pragma once

#include <QPixmap>
#include <QSize>

// One of the eight frames of the poll animation: a coin turned about its upright axis by
// frame x 22.5 degrees, so frame 0 follows frame 7 without a jump.
QPixmap coinFrame(int frame, QSize size);
