#pragma once

#include <QWidget>

// Window "Bill Validator". Created once at start; closing only hides it.
class TFormBLV : public QWidget {
    Q_OBJECT
public:
    explicit TFormBLV(QWidget* parent = nullptr);

    // Offered every posted message but the credit message; acts only on its own numbers.
    void HandleMessage(int message, bool& handled);

    // Re-reads and shows the stacker; the main window's credit "C&lear" calls it too.
    void ShowStacker();
};

extern TFormBLV* FormBLV;
