#pragma once

#include "widgets/FormBehaviour.h"

#include <QString>
#include <QWidget>
#include <array>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

// The changer's display takes at most 255 characters and the terminating NUL.
using CHGDisplayBuffer = std::array<char, 256>;

// The message as the library gets it: single-byte characters (others become '?'), cut to 255,
// NUL-terminated.
CHGDisplayBuffer MakeCHGDisplayBuffer(const QString& message);

// Window "Write to Display": sends one line with attributes to the changer's display.
// Created once at start; closing only hides it and the fields keep their contents.
class TFormGWDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TFormGWDisplay(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);

    // Attribute bits of SetCHGDisplay.
    static constexpr int AttrScroll = 0x01;
    static constexpr int AttrFlash = 0x02;
    static constexpr int AttrClear = 0x80;

    QLineEdit* Fmsg = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label9 = nullptr;
    QCheckBox* Fclear = nullptr;
    QCheckBox* Fscroll = nullptr;
    QCheckBox* Fblink = nullptr;
    QLineEdit* Fxpos = nullptr;
    QLineEdit* Fypos = nullptr;
    QPushButton* Fwrite = nullptr;
    QPushButton* Fcancel = nullptr;

public slots:
    void FwriteClick();
    void FcancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FirstShowing m_showing;
};

extern TFormGWDisplay* FormGWDisplay;
