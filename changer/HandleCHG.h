#pragma once

#include "platform/BusyCursor.h"
#include "widgets/FormBehaviour.h"
#include "widgets/PollSwitch.h"

#include <QWidget>
#include <array>
#include <cstdint>

class QAction;
class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QShowEvent;
class PollAnimation;
class TStatusPanels;

// Window "Change Giver": the changer's identity, coin values, tubes and acceptance; it polls the
// changer and hosts the dispense and display dialogs. Created once at start; closing only hides
// it and its fields keep their contents until the next showing refreshes them.
class TFormCHG : public QWidget {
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
    void ButtonsOn();
    void ButtonsOff();
    // Hides the poll animation and stops polling.
    void CleanUp();

    // Offered every posted message but the credit message; acts on the poll tick and on the
    // tubes message of the dispense dialogs.
    void HandleMessage(int message, bool& handled);

    // The poll timer's routine calls this on every tick.
    void TimerTick();
    int PollFrame = 0; // which animation picture shows, 0 to 7

    // Controls (objectName = member name).
    QLineEdit* Fmanu = nullptr;
    QLineEdit* Fmodel = nullptr;
    QLineEdit* Fdevice = nullptr;
    QLineEdit* Ffeatures = nullptr;
    QLineEdit* Fcountry = nullptr;
    QLineEdit* Fversion = nullptr;
    QLineEdit* Fleastcoin = nullptr;
    QLabel* ImgQuarn = nullptr;
    QLabel* ImgGWerr = nullptr;
    QLabel* ImgGWunknown = nullptr;
    std::array<QLineEdit*, 16> Fval{};
    std::array<QLineEdit*, 16> Ftube{};
    std::array<QCheckBox*, 16> Funlock{};
    QLineEdit* Ftotal = nullptr;
    QCheckBox* Fdopoll = nullptr;
    PollAnimation* animation = nullptr; // holds Imgcn0 .. Imgcn7
    std::array<QLabel*, 8> Imgcn{};
    QPushButton* Freset = nullptr;
    QPushButton* Fgetcurr = nullptr;
    QPushButton* Fsetcurr = nullptr;
    QPushButton* CloseCHGForm = nullptr;
    TStatusPanels* status = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* MDispense = nullptr;
    QAction* Mdispcoins = nullptr;
    QAction* Mdispvalue = nullptr;
    QMenu* MDisplay = nullptr;
    QAction* MDWrite = nullptr;

public slots:
    void FormShow();
    void FormClose();
    void CloseCHGFormClick();
    void FresetClick();
    void FgetcurrClick();
    void FsetcurrClick();
    void FdopollClick();
    void MdispcoinsClick();
    void MdispvalueClick();
    void MDWriteClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void showPicture(QLabel* picture);
    void decodePoll();
    void returnEscrow();
    void setPanel(int panel, const QString& text);

    SavedCursor m_cursor;
    PollSwitch m_poll;
    FirstShowing m_showing;
};

// The poll timer's routine: polls the changer and posts the tick, and on a credit change the
// credit and coin statistics messages.
void CHGTimerProc();

extern TFormCHG* FormCHG;
