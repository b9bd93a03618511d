#pragma once

class PollAnimation;
class PollTimer;
class QCheckBox;

// The plumbing behind a device window's poll box: the box switches the window's poll timer, the
// animation shows that polling runs and moves on one frame per poll tick. The polling flag and
// the frame number stay where the window keeps them, so the rest of the program reads them as
// before.
class PollSwitch {
public:
    PollSwitch() = default;
    PollSwitch(QCheckBox* box, PollTimer* timer, PollAnimation* animation, bool& polling,
               int& frame);

    // Follows the box: ticked, polling starts every intervalMs with the first frame; unticked, it
    // stops and the animation hides. Asking for what already holds changes nothing.
    void follow(int intervalMs);
    // Hides the animation and stops polling; the box is unticked when polling ran.
    void cleanUp();
    // Unticks the box and leaves the timer stopped, whatever ran before.
    void reset();
    // A poll tick: the next frame of the animation.
    void advance();

private:
    QCheckBox* m_box = nullptr;
    PollTimer* m_timer = nullptr;
    PollAnimation* m_animation = nullptr;
    bool* m_polling = nullptr;
    int* m_frame = nullptr;
};
