#pragma once

#include "Ravlok32.h"
#include "widgets/DeviceWindow.h"

#include <array>
#include <cstdint>

// Window "Bill Validator": the validator's identity, its 16 bill types with accept and escrow
// ticks, the stacker, polling and the events it reports. Created once at start; closing only
// hides it, and everything it shows survives until the next showing overwrites it.
class TFormBLV : public DeviceWindow {
    Q_OBJECT
public:
    explicit TFormBLV(QWidget* parent = nullptr);

    // Reads the identity and bill values and shows them; the error picture when the read fails.
    void ShowBLV();
    // Shows the 16 bill values of BLVInfo with its decimal places.
    void ShowBLVValues();
    // Re-reads and shows the stacker; the main window's credit "C&lear" calls it too.
    void ShowStacker();
    // Fills BLVCurrent from the accept and escrow ticks.
    void ReadBLVCurrent();
    // Clears every value mark, then marks the field of billType (if 0-15): state 0 stacked,
    // 1 in escrow, anything else unmarked.
    void MarkBill(uint32_t billType, int32_t state);
    // Offered every posted message but the credit message; acts on the poll tick and on the
    // bill statistics message.
    void HandleMessage(int message, bool& handled);

    // Event handlers.
    void FormShow() override;
    void FgetcurrClick() override;
    void FresetClick() override;
    void FsetcurrClick() override;
    void FdoescrowClick();
    void FdostackClick();
    void CloseBLVFormClick() { closeButtonClick(); }

    // Controls (objectName = member name); the shared ones are the frame's.
    QLineEdit* Fescrow = nullptr;
    QLineEdit* Fstcap = nullptr;
    QLabel* Imgblvok = nullptr;
    QLabel* Imgblverr = nullptr;
    QPushButton* Fdoescrow = nullptr;
    QPushButton* Fdostack = nullptr;

    // The bill table after the values: Funlock00..15, Fescrow00..15.
    std::array<QCheckBox*, 16> Funlock{};
    std::array<QCheckBox*, 16> FescrowBox{};

    QLineEdit* Ftotal = nullptr;
    QPushButton* CloseBLVForm = nullptr;

private:
    void showPollRecord();
};

extern TFormBLV* FormBLV;

// Module state of the bill validator window, zero at start. In a namespace of the module's name,
// since the other device windows keep state of the same names.
namespace HandleBLV {
extern TBLVInfo BLVInfo;
extern TBLVCurrent BLVCurrent;
extern TBLVStacker BLVStacker;
extern TBLVPoll BLVPoll;
extern bool BLVPolling;
extern int32_t PollFrame;

// The poll timer's routine: polls the validator and posts the tick, and on a bill event the
// credit and bill statistics messages.
void BLVTimerProc();
} // namespace HandleBLV
