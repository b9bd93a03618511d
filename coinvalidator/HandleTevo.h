#pragma once

#include <QWidget>

// Window "Coin Validator". Created once at start; closing only hides it.
class TFormTevo : public QWidget {
    Q_OBJECT
public:
    explicit TFormTevo(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);
};

extern TFormTevo* FormTevo;
