#pragma once

#include "Ravlok32.h"
#include "widgets/DeviceWindow.h"

#include <array>
#include <cstdint>

class QGroupBox;
class QSpinBox;

// Window "Cashless Reader": a card or phone payment reader at 0x10 (reader 1) or 0x60
// (reader 2). Its identity, level, scale and price range, enable, polling with the events in
// words, and a vend panel that runs a vend as the machine would: request, then success or
// failure, session complete, and cash sales; the session's state in plain words and the
// reader's statistics. Created once per reader at start; closing only hides it.
class TFormCSL : public DeviceWindow {
    Q_OBJECT
public:
    // reader: 1 or 2.
    TFormCSL(int reader, QWidget* parent = nullptr);

    int reader() const { return m_reader; }

    // Reads the set-up and shows it; the error picture when the read fails.
    void ShowCSL();
    // Reads the reader's statistics and shows them.
    void ShowStat();
    // Offered every posted message but the credit message; acts on its own poll tick.
    void HandleMessage(int message, bool& handled);

    void FormShow() override;
    void FgetcurrClick() override; // "&Read": the set-up and the statistics again
    void FresetClick() override;   // "Rese&t": RESET and the whole set-up
    void FsetcurrClick() override; // "&Set": the price range
    void FenableClick(bool on);
    void FvendRequestClick();
    void FvendCancelClick();
    void FvendSuccessClick();
    void FvendFailureClick();
    void FsessionCompleteClick();
    void FcashSaleClick();
    void FreaderCancelClick();

    // Controls (objectName = member name); the shared ones are the frame's.
    QLineEdit* Flevel = nullptr;
    QLineEdit* Fscale = nullptr;
    QLineEdit* Foptions = nullptr;
    QLineEdit* FmaxPrice = nullptr; // editable: empty = not known
    QLineEdit* FminPrice = nullptr;
    QLabel* Imgcslok = nullptr;
    QLabel* Imgcslerr = nullptr;
    QCheckBox* Fenable = nullptr;

    QGroupBox* vendPanel = nullptr;
    QLineEdit* Fprice = nullptr;
    QSpinBox* Fitem = nullptr;
    QPushButton* FvendRequest = nullptr;
    QPushButton* FvendCancel = nullptr;
    QPushButton* FvendSuccess = nullptr;
    QPushButton* FvendFailure = nullptr;
    QPushButton* FsessionComplete = nullptr;
    QPushButton* FcashSale = nullptr;
    QPushButton* FreaderCancel = nullptr;
    QLineEdit* Fstate = nullptr;

    QGroupBox* statPanel = nullptr;
    QLineEdit* FstatVends = nullptr;
    QLineEdit* FstatVendTotal = nullptr;
    QLineEdit* FstatDenied = nullptr;
    QLineEdit* FstatFailed = nullptr;
    QLineEdit* FstatCashSales = nullptr;
    QLineEdit* FstatCashTotal = nullptr;

protected:
    void deviceWentAway() override;

private:
    // One poll now, so that the window shows the state an action left.
    void pollNow();
    void showPollRecord();
    // The vend panel's buttons follow the session's state.
    void showState();
    // An amount typed by the user: "1.50" or "1,50"; NaN when it is none.
    static double amountOf(const QString& text);

    // A typed price the library can take; else says so in the status bar, naming the field.
    bool priceReadable(double price);

    int m_reader;
    bool m_opened = false;
    double m_funds = -1;   // the session's funds as it began; -1: no session, or not known
    double m_charged = 0;  // what the session's vends charged so far
    double m_approved = 0; // the last vend approved, charged once it is reported a success
};

extern TFormCSL* FormCSL;  // reader 1 (0x10)
extern TFormCSL* FormCSL2; // reader 2 (0x60)

// Module state of the reader windows, zero at start, one entry per reader (index reader - 1).
namespace HandleCSL {
extern std::array<TCashlessInfo, 2> CSLInfo;
extern std::array<TCashlessPoll, 2> CSLPoll;
extern std::array<TCashlessStat, 2> CSLStat;
extern std::array<int32_t, 2> PollResult;
extern bool CSLPolling;
extern bool CSL2Polling;
extern int32_t PollFrame;
extern int32_t PollFrame2;

// The poll timers' routines: poll the reader and post its tick.
void CSLTimerProc();
void CSL2TimerProc();
} // namespace HandleCSL
