/*
 * Runs a callback repeatedly from the event loop until stopped.
 */
#include "platform/PollTimer.h"

#include <algorithm>

PollTimer::PollTimer(QObject* parent, std::function<void()> timerProc) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, std::move(timerProc));
}

void PollTimer::start(int intervalMs) {
    // Restarts a running timer; 5 becomes 10, 25 stays 25.
    m_timer.start(std::max(intervalMs, 10));
}

void PollTimer::stop() {
    m_timer.stop();
}
