#include "platform/AppTitle.h"

#include <QGuiApplication>

void SetAppTitle(const QString& title) {
    QGuiApplication::setApplicationDisplayName(title);
}

QString AppTitle() {
    return QGuiApplication::applicationDisplayName();
}
