#pragma once

#include <QWidget>
#include <array>

class QLabel;

// Eight small pictures ("Imgcn0" .. "Imgcn7") on one spot that show, one at a time, that a
// device is being polled. All are hidden at first.
class PollAnimation : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Coin, Banknote }; // a turning coin, or a banknote drawn into a slot
    static constexpr int Frames = 8;

    PollAnimation(QWidget* parent, Kind kind, int size = 24);

    // Hides every frame but `frame`; a number outside 0..7 hides them all.
    void showOnly(int frame);
    void hideAll();
    // The frame shown, or -1.
    int visibleFrame() const;
    QLabel* frame(int index) const;

private:
    std::array<QLabel*, Frames> m_frames{};
};
