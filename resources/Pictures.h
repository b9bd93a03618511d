#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The drawings under the resource prefix /pictures, by their base name ("changer" for
// ":/pictures/changer.svg").

// Registers the pictures with Qt's resource system; needed once before a ":/pictures/..." path
// is opened directly (the resources sit in a static library). loadPicture does it by itself.
void initPictures();

// The picture drawn at `size` (logical pixels, sharp on high-density screens), keeping its
// aspect ratio inside that box with transparent margins; a null pixmap for an unknown name.
QPixmap loadPicture(const QString& name, const QSize& size);
