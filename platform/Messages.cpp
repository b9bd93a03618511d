#include "platform/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace {
// Guarded: a target that is destroyed without unregistering must not be posted to.
QPointer<QObject> Target;
} // namespace

void SetMessageTarget(QObject* target) {
    Target = target;
}

QObject* MessageTarget() {
    return Target.data();
}

void PostToMain(int message) {
    if (!Target)
        return;
    QCoreApplication::postEvent(Target.data(), new QEvent(QEvent::Type(message)));
}
