#pragma once

#include "Ravlok32.h"
#include "widgets/DeviceWindow.h"

#include <array>
#include <cstdint>

// Window "Coin Validator": the validator's identity and customer code, its 16 coin types with
// slot, unlock and cashbox routing, the cashbox setting, polling and the events it reports.
// Created once at start; closing only hides it, and everything it shows survives until the next
// showing overwrites it.
class TFormTevo : public DeviceWindow {
    Q_OBJECT
public:
    explicit TFormTevo(QWidget* parent = nullptr);

    // Reads identity, values and settings and shows them; the error picture when a read fails.
    void ShowTevo();
    // Shows the 16 coin values of TevoInfo with its decimal places.
    void ShowTevoValues();
    // Shows TevoCurrent in the cashbox field, the slot fields and the two rows of boxes.
    void ShowTevoCurrent();
    // Fills TevoCurrent from the boxes and fields; a slot or cashbox text that is not an integer
    // keeps the record's value.
    void ReadTevoCurrent();
    // Ticks every unlock box.
    void FreeTevoCurrent();
    // Offered every posted message but the credit message; acts on the poll tick and the event
    // message.
    void HandleMessage(int message, bool& handled);

    // Event handlers.
    void FormCreate();
    void FormShow() override;
    void FgetcurrClick() override;
    void FresetClick() override;
    void FsetcurrClick() override;
    void FunlockallClick();
    void CloseTevoFormClick() { closeButtonClick(); }

    // Controls (objectName = member name); the shared ones are the frame's.
    QLineEdit* Fcustomer = nullptr;
    QLabel* LabelCustomer = nullptr;
    QLineEdit* Ftubes = nullptr;
    QLineEdit* Fcashbox = nullptr;

    // The device pictures, all on one spot; at most one is visible.
    QLabel* ImgTevoX = nullptr;
    QLabel* ImgTevoY = nullptr;
    QLabel* ImgTevoZ = nullptr;
    QLabel* ImgPellix = nullptr;
    QLabel* ImgTevounknown = nullptr;
    QLabel* ImgTevoerr = nullptr;

    QPushButton* Funlockall = nullptr;

    // The coin table after the values: Fslt00..15, Funlock00..15, Ficb00..15.
    std::array<QLineEdit*, 16> Fslt{};
    std::array<QCheckBox*, 16> Funlock{};
    std::array<QCheckBox*, 16> Ficb{};

    QPushButton* CloseTevoForm = nullptr;

private:
    void sendCurrent();
    void reReadCurrent();
    void showPollRecord();
};

extern TFormTevo* FormTevo;

// Module state of the coin validator window, zero at start. In a namespace of the module's name,
// since the other device windows keep state of the same names.
namespace HandleTevo {
extern TTevoInfo TevoInfo;
extern TTevoCurrent TevoCurrent;
extern TTevoPoll TevoPoll;
extern bool TevoPolling;
extern int32_t PollFrame;

// The poll timer's routine: posts the tick, polls the validator, and posts the event message
// when it reports something and the credit message when that changed the credit.
void TevoTimerProc();
} // namespace HandleTevo
