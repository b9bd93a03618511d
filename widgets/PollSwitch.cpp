#include "widgets/PollSwitch.h"

#include "platform/PollTimer.h"
#include "widgets/PollAnimation.h"

#include <QCheckBox>

PollSwitch::PollSwitch(QCheckBox* box, PollTimer* timer, PollAnimation* animation, bool& polling,
                       int& frame)
    : m_box(box), m_timer(timer), m_animation(animation), m_polling(&polling), m_frame(&frame) {}

void PollSwitch::follow(int intervalMs) {
    if (m_box->isChecked()) {
        if (*m_polling)
            return;
        // The interval is read only here: a changed setting counts from the next start.
        m_timer->start(intervalMs);
        *m_polling = true;
        // Only the first frame: a tick still queued from before may have left another one up.
        *m_frame = 0;
        m_animation->showOnly(0);
    } else {
        if (!*m_polling)
            return;
        m_timer->stop();
        *m_polling = false;
        m_animation->hideAll();
    }
}

void PollSwitch::cleanUp() {
    m_animation->hideAll();
    if (*m_polling) {
        m_timer->stop();
        *m_polling = false;
        // Runs the box's handler, which finds polling stopped already.
        m_box->setChecked(false);
    }
}

void PollSwitch::reset() {
    m_box->setChecked(false);
    m_timer->stop();
    *m_polling = false;
}

void PollSwitch::advance() {
    *m_frame = (*m_frame + 1) % PollAnimation::Frames;
    m_animation->showOnly(*m_frame);
}
