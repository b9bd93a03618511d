#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// The poll timer of a device window: one per window, so starting and stopping always use the
// same timer. Intervals below 10 ms are clamped to 10 ms, as the platform's window timers do, so
// a poll interval of 0 cannot spin the event loop.
class PollTimer : public QObject {
public:
    explicit PollTimer(QObject* parent, std::function<void()> timerProc);

    void start(int intervalMs);
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); }

private:
    QTimer m_timer;
};
