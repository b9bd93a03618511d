#pragma once

#include "app/BusScan.h"

#include <QMainWindow>

class QAction;
class QMenu;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class TFixed7Seg;
class TStatusPanels;

// The main window " MDB Test Application": menus, the credit display, the four outputs, the status
// bar. Closing it ends the application.
class TMain_Form : public QMainWindow {
    Q_OBJECT
public:
    // The creation handler: installs the message hook, loads the bus settings, sets the base
    // captions and shows "Bus inactive".
    explicit TMain_Form(QWidget* parent = nullptr);
    // Waits for a scan that is still running.
    ~TMain_Form() override;

    // The message hook: sees every posted message before it is dispatched; handles the credit
    // message itself and offers the others to the device and statistics windows.
    void HandleMessage(int message, bool& handled);

    // Sets exactly the three device items' base captions.
    void ResetDeviceCaptions();

    // Once every window exists: a device or statistics window that closes enables its items again.
    void ConnectWindows();

    // Menu handlers.
    void Exit1Click();
    void mdb_openClick();
    void mdb_closeClick();
    void mdb_resetClick();
    void MdebugwinClick();
    void dev_chgClick();
    void dev_blvClick();
    void dev_tevoClick();
    void dev_cslClick();
    void dev_csl2Click();
    void MBillStatClick();
    void MCoinStatClick();
    void MSetupClick();
    void MSaveConfClick();
    void Info1Click();

    // Credit and outputs.
    void ClearCreditClick();
    void SetOutputs();

    // Blocks until the scan thread, if any, has ended.
    void WaitForScan();

    // The line in the fourth panel: the port while the bus is closed, its line while it is
    // open; watched while open, so that a failed line and its return show at once.
    void ShowLine();
    void WatchLine();
    // After a scan: panel 2 says so when no device answered.
    void ShowScanOutcome();

    static constexpr const char* kBaseCaptionChg = "Change &Giver";
    static constexpr const char* kBaseCaptionBlv = "&Bill Validator";
    static constexpr const char* kBaseCaptionTevo = "&Coin Validator";
    static constexpr const char* kBaseCaptionCsl = "Ca&shless Reader";
    static constexpr const char* kBaseCaptionCsl2 = "Cashless Reader &2";
    static constexpr const char* kIdleTitle = "velt MDB Tester";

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
    QAction* dev_csl = nullptr;  // cashless reader 1 (0x10)
    QAction* dev_csl2 = nullptr; // cashless reader 2 (0x60)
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
    QLabel* Label6 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* out00 = nullptr;
    QCheckBox* out01 = nullptr;
    QCheckBox* out02 = nullptr;
    QCheckBox* out03 = nullptr;
    TStatusPanels* status = nullptr;
    TFixed7Seg* display = nullptr; // exists from the first showing until the window closes

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void FormShow();
    void FormClose();
    void ShowCredit();

    void buildLinePanel();
    // After Setup changed the scan addresses of an open bus: offers to scan again.
    void offerRescan();
    // What the scan reports, on the GUI thread.
    void connectScan();
    QAction* deviceItem(int address) const;
    const char* baseCaption(int address) const;

    BusScan m_scan;
    bool m_shownOnce = false;
    int m_linePanel = 3;
    QTimer* m_lineWatch = nullptr;
    bool m_lineLost = false;
    int m_reconnects = 0;
};

extern TMain_Form* Main_Form;
