#pragma once

#include <QWidget>

// Window "Change Giver". Created once at start; closing only hides it.
class TFormCHG : public QWidget {
    Q_OBJECT
public:
    explicit TFormCHG(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);
};

extern TFormCHG* FormCHG;
