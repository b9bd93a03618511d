#pragma once

#include <QWidget>

// Window "Write to Display". Created once at start; closing only hides it.
class TFormGWDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TFormGWDisplay(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);
};

extern TFormGWDisplay* FormGWDisplay;
