#include "platform/BusyCursor.h"

#include <QGuiApplication>

namespace {
// Makes the application's override cursor equal to shape, or removes it (empty).
void setOverride(std::optional<Qt::CursorShape> shape) {
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (shape)
        QGuiApplication::setOverrideCursor(QCursor(*shape));
}
} // namespace

void SavedCursor::saveAndShowBusy() {
    const QCursor* now = QGuiApplication::overrideCursor();
    m_saved = now ? std::optional(now->shape()) : std::nullopt;
    setOverride(Qt::WaitCursor);
}

void SavedCursor::restore() {
    setOverride(m_saved);
}
