#pragma once

#include "widgets/DeviceWindow.h"

#include <array>
#include <cstdint>

class QAction;
class QMenu;
class QMenuBar;

// Window "Change Giver": the changer's identity, coin values, tubes and acceptance; it polls the
// changer and hosts the dispense and display dialogs. Created once at start; closing only hides
// it and its fields keep their contents until the next showing refreshes them.
class TFormCHG : public DeviceWindow {
    Q_OBJECT
public:
    explicit TFormCHG(QWidget* parent = nullptr);

    // Read identity and tube status from the library and show everything.
    void ShowCHG();
    void ShowCHGValues();
    void ShowCHGTubes();
    // Highlights the value field of coinType; any other number, -1 included, highlights none.
    void MarkCoin(int32_t coinType);
    void ReadCHGUnlock();

    // Offered every posted message but the credit message; acts on the poll tick and on the
    // tubes message of the dispense dialogs.
    void HandleMessage(int message, bool& handled);

    int PollFrame = 0; // which animation picture shows, 0 to 7

    // Controls (objectName = member name); the shared ones are the frame's.
    QLineEdit* Fleastcoin = nullptr;
    QLabel* ImgQuarn = nullptr;
    QLabel* ImgGWerr = nullptr;
    QLabel* ImgGWunknown = nullptr;
    std::array<QLineEdit*, 16> Ftube{};
    std::array<QCheckBox*, 16> Funlock{};
    QLineEdit* Ftotal = nullptr;
    QPushButton* CloseCHGForm = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* MDispense = nullptr;
    QAction* Mdispcoins = nullptr;
    QAction* Mdispvalue = nullptr;
    QMenu* MDisplay = nullptr;
    QAction* MDWrite = nullptr;

    void FormShow() override;
    void CloseCHGFormClick() { closeButtonClick(); }
    void FresetClick() override;
    void FgetcurrClick() override;
    void FsetcurrClick() override;
    void MdispcoinsClick();
    void MdispvalueClick();
    void MDWriteClick();

private:
    void decodePoll();
    void returnEscrow();
};

// The poll timer's routine: polls the changer and posts the tick, and on a credit change the
// credit and coin statistics messages.
void CHGTimerProc();

extern TFormCHG* FormCHG;
