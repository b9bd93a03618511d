/*
 * Runs the handler on user-range events for one target, ahead of that object's own event filters.
 */
#include "platform/MessageHook.h"

#include <QCoreApplication>
#include <QEvent>

MessageHook::MessageHook(QObject* target, Handler handler)
    : QObject(target), m_target(target), m_handler(std::move(handler)) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool MessageHook::eventFilter(QObject* watched, QEvent* event) {
    const int type = event->type();
    if (watched != m_target || type < QEvent::User || type > QEvent::MaxUser)
        return false;
    // Stays false unless the handler sets it, so unclaimed messages are still dispatched.
    bool handled = false;
    m_handler(type, handled);
    return handled;
}
