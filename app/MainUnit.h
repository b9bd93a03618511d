#pragma once

#include <QMainWindow>

class QAction;
class QMenu;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TFixed7Seg;
class TStatusPanels;

// The main window " MDB Test Application": menus, the credit display, the four outputs, the status
// bar. Closing it ends the application.
class TMain_Form : public QMainWindow {
    Q_OBJECT
public:
    explicit TMain_Form(QWidget* parent = nullptr);
    ~TMain_Form() override;

    // The message hook: sees every posted message before it is dispatched; handles the credit
    // message itself and offers the others to the device and statistics windows.
    void HandleMessage(int message, bool& handled);

    // Sets exactly the three device items' base captions.
    void ResetDeviceCaptions();

    // Menus and items (objectName = member name).
    QMenu* Datei1 = nullptr;
    QMenu* MDB1 = nullptr;
    QMenu* MDBdevices = nullptr;
    QMenu* Statistik1 = nullptr;
    QMenu* Setup = nullptr;
    QMenu* Hilfe1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* mdb_open = nullptr;
    QAction* mdb_close = nullptr;
    QAction* mdb_reset = nullptr;
    QAction* N1 = nullptr;
    QAction* Mdebugwin = nullptr;
    QAction* dev_chg = nullptr;
    QAction* dev_blv = nullptr;
    QAction* dev_tevo = nullptr;
    QAction* MBillStat = nullptr;
    QAction* MCoinStat = nullptr;
    QAction* MSetup = nullptr;
    QAction* N2 = nullptr;
    QAction* MSaveConf = nullptr;
    QAction* Info1 = nullptr;

    // Controls.
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* ClearCredit = nullptr;
    QFrame* Fcframe = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* out00 = nullptr;
    QCheckBox* out01 = nullptr;
    QCheckBox* out02 = nullptr;
    QCheckBox* out03 = nullptr;
    TStatusPanels* status = nullptr;
    TFixed7Seg* display = nullptr; // exists from the first showing until the window closes
};

extern TMain_Form* Main_Form;
