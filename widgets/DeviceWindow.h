#pragma once

#include "platform/BusyCursor.h"
#include "widgets/FormBehaviour.h"
#include "widgets/PollAnimation.h"
#include "widgets/PollSwitch.h"
#include "widgets/Texts.h"

#include <QLineEdit>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class CoinGrid;
class QCheckBox;
class QCloseEvent;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QVBoxLayout;
class TStatusPanels;

// What sets one device window apart from the others, as data.
struct DeviceWindowKind {
    const char* objectName;        // "FormCHG"
    const char* caption;           // " Change Giver"
    int address;                   // its entry of MDBDeviceTable, which holds its manufacturer code
    const char* closeButton;       // objectName of its "&Close" button
    const char* tableTitle;        // title of the frame around the coin or bill table; null:
                                   // no table (a cashless reader has no types)
    PollAnimation::Kind animation; // a turning coin or a banknote
    int animationSize;             // edge of an animation frame in pixels
    const char* pollLabel;         // the label left of the poll box
    bool barePollBox;              // the box is only as wide as its indicator
    int pictureSize;               // edge of the device pictures, all on one spot
    int32_t (*closeDevice)();      // CloseCHG, CloseBLV or CloseTevo
    bool busyWhileClosing;         // the close event runs between ButtonsOff and ButtonsOn
};

// Where a window keeps its polling state, and the routine its poll timer runs.
struct DevicePolling {
    bool& polling;
    int& frame;
    void (*timerProc)();
};

// The frame that the change giver, bill validator and coin validator windows share: identity
// fields, the device pictures on one spot, the table of the 16 types starting with their values,
// the poll box with its timer and animation, the action buttons and the status bar; the busy
// bracket around library calls, polling, and the showing and closing steps. A window adds what is
// its own and says what it does when it is shown.
//
// Created once at start; closing only hides it, and its fields keep their contents.
class DeviceWindow : public QWidget {
    Q_OBJECT
public:
    DeviceWindow(const DeviceWindowKind& kind, DevicePolling polling, QWidget* parent);

    // Disables the action controls and the poll box and shows the busy cursor; ButtonsOn enables
    // them again and restores the cursor as it was.
    void ButtonsOff();
    void ButtonsOn();
    // Hides the poll animation and stops polling; the box is unticked when polling ran.
    void CleanUp();
    // The poll box changed, by the user or from code: polling follows it.
    void FdopollClick();
    // Runs on every new showing, after the window is centred on its first one.
    virtual void FormShow() = 0;
    // The close event, whatever closes the window: the closing steps (stop polling, close the
    // device, signal closed), between ButtonsOff and ButtonsOn where the kind says so.
    void FormClose();
    // "Rese&t", "&Read" and "&Set": each window's own.
    virtual void FresetClick() = 0;
    virtual void FgetcurrClick() = 0;
    virtual void FsetcurrClick() = 0;

    // The library no longer has the device (the bus was closed, or opened again since the window
    // opened it): the status panels say so, the animation stops and "Re&open" offers to open it
    // again. Polling stays as the user left it; its ticks show nothing until the device is back.
    void showDeviceGone(int32_t code);
    bool deviceGone() const { return m_gone; }
    // "Re&open", or the window chosen again from the menu: opens the device as a new showing
    // does, when it is gone.
    void reopenIfGone();

    // Identity (objectName = member name).
    QLineEdit* Fmanu = nullptr;
    QLineEdit* Fmodel = nullptr;
    QLineEdit* Fdevice = nullptr;
    QLineEdit* Ffeatures = nullptr;
    QLineEdit* Fcountry = nullptr;
    QLineEdit* Fversion = nullptr;
    // The first row of the table: the value of each type.
    std::array<QLineEdit*, 16> Fval{};
    QCheckBox* Fdopoll = nullptr;
    PollAnimation* animation = nullptr; // holds Imgcn0 .. Imgcn7
    std::array<QLabel*, 8> Imgcn{};
    QPushButton* Freset = nullptr;
    QPushButton* Fgetcurr = nullptr;
    QPushButton* Fsetcurr = nullptr;
    QPushButton* Freopen = nullptr; // shown only while the device is gone
    TStatusPanels* status = nullptr;

signals:
    // The closing steps ran: the main window enables the window's menu items again.
    void closed();

protected:
    // The "&Close" button: the closing steps, then close the window, which runs them once more.
    void closeButtonClick();

    // Status panel 2 := the library's text for code; success (0) is reported as well. A failure
    // stays until the next user action or for a device condition's time, whatever polls.
    void reportResult(int32_t code);
    // A poll tick fetched the last poll record with code: false when the library no longer has
    // the device (then shown as gone), else the animation moves on and true.
    bool pollTickReached(int32_t code);
    // True, and the window shows its device gone, when code says the library no longer has it.
    bool goneBy(int32_t code);
    // The device's manufacturer code from the scan's table.
    QString manufacturerCode() const;
    // Fmanu from the scan's table; device, model, country, version and features from the start
    // that all three info records share.
    template <class Info> void showIdentity(const Info& info);
    // One user action that calls the library.
    template <class Action> void whileBusy(Action action) {
        userActs();
        ButtonsOff();
        action();
        ButtonsOn();
    }
    // Another control that ButtonsOff and ButtonsOn switch.
    void addActionControl(QWidget* control);

    // A picture on the device picture spot, hidden at first.
    QLabel* addPicture(const char* objectName, const char* picture);
    // Shows picture and hides the others; null hides them all.
    void showPicture(QLabel* picture);

    // Where a window places what is its own.
    QGridLayout* identity = nullptr; // the identity fields, with addLabelled
    QHBoxLayout* top = nullptr;      // identity and pictures; more can follow them
    QVBoxLayout* body = nullptr;     // top, the table, the poll and button row, in this order
    CoinGrid* table = nullptr;       // rows after the values; null without a table
    QHBoxLayout* beforePoll = nullptr;
    QHBoxLayout* afterPoll = nullptr;
    QLabel* pollLabel = nullptr;
    QPushButton* closeButton = nullptr;
    PollSwitch m_poll;
    SavedCursor m_cursor;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // A user action begins: what an earlier one reported may now be replaced.
    void userActs();
    // What a window adds when its device is gone (controls that only an open device allows).
    virtual void deviceWentAway() {}

private:
    void buildFrame();
    void closingSteps();
    void setActionsEnabled(bool enabled);

    const DeviceWindowKind m_kind;
    std::vector<QWidget*> m_actions;
    std::vector<QLabel*> m_pictures;
    QWidget* m_pictureSpot = nullptr;
    FirstShowing m_showing;
    bool m_gone = false;
};

template <class Info> void DeviceWindow::showIdentity(const Info& info) {
    Fmanu->setText(manufacturerCode());
    Fdevice->setText(CharsText(info.Serial, int(sizeof info.Serial)));
    Fmodel->setText(CharsText(info.Model, int(sizeof info.Model)));
    Fcountry->setText(CountryText(info.Country));
    Fversion->setText(VersionText(info.VersionMajor, info.VersionMinor));
    Ffeatures->setText(FeatureText(info.Features));
}
