/*
 * Builds the tester's main window and runs it from creation to exit. The constructor makes the
 * menus, controls and status panels first, then installs the message hook, loads the bus settings
 * and wires up the line panel and the scan, because the later steps use what the earlier ones
 * made. The credit display comes only with the first showing and goes when the window closes.
 * Choosing a device or statistics item disables it and shows its window, and that window's closed
 * signal, wired in ConnectWindows, enables it again. A change of the scan addresses in Setup can
 * lead on to a bus close followed by an open.
 */
#include "app/MainUnit.h"

#include "Ravlok32.h"
#include "app/ProgramInfo.h"
#include "billvalidator/HandleBLV.h"
#include "bus/BusState.h"
#include "cashless/HandleCSL.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "platform/MessageHook.h"
#include "platform/Messages.h"
#include "resources/Pictures.h"
#include "settings/BusSettings.h"
#include "settings/Setup.h"
#include "statistics/HandleBillStat.h"
#include "statistics/HandleCoinStat.h"
#include "widgets/Display7Seg.h"
#include "widgets/FormBehaviour.h"
#include "widgets/StatusPanels.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

TMain_Form* Main_Form = nullptr;

namespace {

// Pixels. With a margin of 12 the frame starts at x = 500 - 285 - 12 = 203, and the output columns
// below it take their positions from the same numbers.
constexpr int kClientWidth = 500;
constexpr int kClientHeight = 150;
constexpr int kFrameWidth = 285;
constexpr int kFrameHeight = 80;

// The caption's ampersand marks the mnemonic letter. The menu owns the action, so the returned
// pointer is not to be deleted.
QAction* addItem(QMenu* menu, const char* name, const char* caption, bool enabled) {
    QAction* item = menu->addAction(QString::fromLatin1(caption));
    item->setObjectName(QString::fromLatin1(name));
    item->setEnabled(enabled);
    return item;
}

QAction* addSeparator(QMenu* menu, const char* name) {
    QAction* item = menu->addSeparator();
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

QMenu* addSubmenu(QMenuBar* bar, const char* name, const char* caption) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

TMain_Form::TMain_Form(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    // The other windows' creation finds the main window through this pointer from the moment its
    // creation handler runs.
    Main_Form = this;
    setObjectName(QStringLiteral("Main_Form"));
    setWindowTitle(QStringLiteral(" MDB Test Application"));
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    // The toolkit's own disabled grey nearly vanishes on silver.
    silver.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    silver.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    silver.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    setPalette(silver);
    setAutoFillBackground(true);

    buildMenus();
    buildControls();
    // Has to follow both build steps: the hint covers the menu bar, the fixed client area and the
    // status bar, and these exist only now.
    setFixedSize(sizeHint());

    // Creation handler proper.
    new MessageHook(this, [this](int message, bool& handled) { HandleMessage(message, handled); });
    // The destructor takes this back, but only if the target is still this window.
    SetMessageTarget(this);
    // Must come before buildLinePanel, whose ShowLine already prints BusSettings.ComPort.
    LoadBusSetup();
    // Needs the status bar from buildControls. It also creates the line timer, which ShowLine uses
    // on every call.
    buildLinePanel();
    // Connected once here and not at each open, as repeated connections would make every scan
    // result arrive several times.
    connectScan();
    ResetDeviceCaptions();
    status->setText(0, QStringLiteral("Bus inactive"));
}

TMain_Form::~TMain_Form() {
    m_scan.drop(); // a scan still running stops probing and its results are dropped
    // The scan thread looks at the generation only between addresses, so this can last as long as
    // the probe in progress. Without the drop before it, it would last for all the addresses still
    // to come.
    m_scan.wait();
    // Cleared only if it still points here, so that a window created later keeps its own entry.
    if (Main_Form == this)
        Main_Form = nullptr;
    if (MessageTarget() == this)
        SetMessageTarget(nullptr);
}

void TMain_Form::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    Datei1 = addSubmenu(bar, "Datei1", "&File");
    Exit1 = addItem(Datei1, "Exit1", "E&xit", true);

    MDB1 = addSubmenu(bar, "MDB1", "&MDB");
    mdb_open = addItem(MDB1, "mdb_open", "&Open", true);
    mdb_close = addItem(MDB1, "mdb_close", "&Close", false);
    mdb_reset = addItem(MDB1, "mdb_reset", "&Reset", false);
    N1 = addSeparator(MDB1, "N1");
    Mdebugwin = addItem(MDB1, "Mdebugwin", "&Debug Window", true);

    MDBdevices = addSubmenu(bar, "MDBdevices", "MDB &Devices");
    // The device items start disabled with their base captions. A scan enables those that answered
    // and are usable, and appends a tab and the manufacturer code, which the menu shows in its
    // shortcut column.
    dev_chg = addItem(MDBdevices, "dev_chg", kBaseCaptionChg, false);
    dev_blv = addItem(MDBdevices, "dev_blv", kBaseCaptionBlv, false);
    dev_tevo = addItem(MDBdevices, "dev_tevo", kBaseCaptionTevo, false);
    dev_csl = addItem(MDBdevices, "dev_csl", kBaseCaptionCsl, false);
    dev_csl2 = addItem(MDBdevices, "dev_csl2", kBaseCaptionCsl2, false);

    Statistik1 = addSubmenu(bar, "Statistik1", "&Statistics");
    MBillStat = addItem(Statistik1, "MBillStat", "&Bills", false);
    MCoinStat = addItem(Statistik1, "MCoinStat", "&Coins", false);

    Setup = addSubmenu(bar, "Setup", "&Configuration");
    MSetup = addItem(Setup, "MSetup", "&Setup", true);
    N2 = addSeparator(Setup, "N2");
    // Stays disabled until the Setup dialog calls the onSaveEnabled callback that MSetupClick
    // gives it.
    MSaveConf = addItem(Setup, "MSaveConf", "Sa&ve", false);

    Hilfe1 = addSubmenu(bar, "Hilfe1", "&Help");
    Info1 = addItem(Hilfe1, "Info1", "&Info", true);

    // Pairs each item with its handler. The separators N1 and N2 have none. A new item needs a
    // line here as well as its addItem call, or choosing it does nothing.
    const std::pair<QAction*, void (TMain_Form::*)()> handlers[] = {
        {Exit1, &TMain_Form::Exit1Click},         {mdb_open, &TMain_Form::mdb_openClick},
        {mdb_close, &TMain_Form::mdb_closeClick}, {mdb_reset, &TMain_Form::mdb_resetClick},
        {Mdebugwin, &TMain_Form::MdebugwinClick}, {dev_chg, &TMain_Form::dev_chgClick},
        {dev_blv, &TMain_Form::dev_blvClick},     {dev_tevo, &TMain_Form::dev_tevoClick},
        {dev_csl, &TMain_Form::dev_cslClick},     {dev_csl2, &TMain_Form::dev_csl2Click},
        {MBillStat, &TMain_Form::MBillStatClick}, {MCoinStat, &TMain_Form::MCoinStatClick},
        {MSetup, &TMain_Form::MSetupClick},       {MSaveConf, &TMain_Form::MSaveConfClick},
        {Info1, &TMain_Form::Info1Click},
    };
    // triggered carries a checked flag. The handlers take no argument, and Qt drops the surplus
    // one.
    for (const auto& [item, handler] : handlers)
        connect(item, &QAction::triggered, this, handler);
}

void TMain_Form::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    Image1 = new QLabel(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, 12, 72, 72);
    Image1->setPixmap(loadPicture(QStringLiteral("logo"), Image1->size()));

    Label1 = new QLabel(QStringLiteral("Credit"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big = Label1->font();
    big.setPixelSize(16);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(96, 16, 96, 24);

    ClearCredit = new QPushButton(QStringLiteral("C&lear"), client);
    ClearCredit->setObjectName(QStringLiteral("ClearCredit"));
    ClearCredit->setGeometry(104, 48, 80, 28);
    connect(ClearCredit, &QPushButton::clicked, this, &TMain_Form::ClearCreditClick);

    Fcframe = new QFrame(client);
    Fcframe->setObjectName(QStringLiteral("Fcframe"));
    Fcframe->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Fcframe->setLineWidth(2);
    Fcframe->setGeometry(kClientWidth - kFrameWidth - 12, 8, kFrameWidth, kFrameHeight);

    Label2 = new QLabel(QStringLiteral("Outputs"), client);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(Fcframe->x() - 80, 108, 70, 20);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // One column per output under the frame: the underlined number, the box below it.
    QLabel** labels[] = {&Label6, &Label3, &Label4, &Label5};
    // The three tables run in parallel: entry i of each belongs to output i + 1. The label names
    // are not in numeric order, so column 1 is Label6 and column 2 is Label3.
    const char* labelNames[] = {"Label6", "Label3", "Label4", "Label5"};
    QCheckBox** boxes[] = {&out00, &out01, &out02, &out03};
    // Integer division: 285 / 4 = 71, so the columns start at x = 203, 274, 345 and 416, and one
    // pixel is left over at the right.
    const int columnWidth = kFrameWidth / 4;
    for (int i = 0; i < 4; ++i) {
        const int x = Fcframe->x() + i * columnWidth;
        auto* label = new QLabel(QString::number(i + 1), client);
        label->setObjectName(QString::fromLatin1(labelNames[i]));
        QFont underlined = label->font();
        underlined.setUnderline(true);
        label->setFont(underlined);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(x, 96, columnWidth, 18);
        *labels[i] = label;

        // The caption counts from 1 and the object name from 0: i = 2 gives the caption "&3",
        // reached with Alt+3, and the name "out02".
        auto* box = new QCheckBox(QStringLiteral("&%1").arg(i + 1), client);
        box->setObjectName(QStringLiteral("out%1").arg(i, 2, 10, QLatin1Char('0')));
        // The boxes can be used only while the bus is open: mdb_openClick enables them and
        // mdb_closeClick disables them again.
        box->setEnabled(false);
        // The box must have its final size before the next line centres it, since that uses its
        // width.
        box->adjustSize();
        box->move(x + (columnWidth - box->width()) / 2, 116);
        // toggled fires for the user's click and for a change from code alike, and only when
        // the state really changes.
        connect(box, &QCheckBox::toggled, this, &TMain_Form::SetOutputs);
        *boxes[i] = box;
    }

    // Panel 0 shows the bus state, panel 1 the address being probed and panel 2 results and
    // messages. buildLinePanel adds the fourth, whose index it keeps in m_linePanel.
    status =
        new TStatusPanels(this, {125, Qt::AlignLeft}, {30, Qt::AlignHCenter}, {200, Qt::AlignLeft});
    setStatusBar(status);
}

// Call it once, after the windows are created: a window that is still null is skipped and its
// items would not come back, and a second call would double the connections. The coin statistics
// item is listed for three windows, so closing any of them enables it.
void TMain_Form::ConnectWindows() {
    // What each window's closing enables again.
    auto enable = [](std::vector<QAction*> items) {
        // The list is moved into the returned lambda because that lambda outlives this call. A
        // reference to the parameter would dangle by the time a window closes.
        return [items = std::move(items)] {
            for (QAction* item : items)
                item->setEnabled(true);
        };
    };
    if (FormCHG)
        connect(FormCHG, &DeviceWindow::closed, this, enable({dev_chg, MCoinStat}));
    if (FormBLV)
        connect(FormBLV, &DeviceWindow::closed, this, enable({dev_blv, MBillStat}));
    if (FormTevo)
        connect(FormTevo, &DeviceWindow::closed, this, enable({dev_tevo, MCoinStat}));
    if (FormCSL)
        connect(FormCSL, &DeviceWindow::closed, this, enable({dev_csl}));
    if (FormCSL2)
        connect(FormCSL2, &DeviceWindow::closed, this, enable({dev_csl2}));
    if (FormBillStat)
        connect(FormBillStat, &TStatWindow::closed, this, enable({MBillStat}));
    if (FormCoinStat)
        connect(FormCoinStat, &TStatWindow::closed, this, enable({MCoinStat}));
}

// Takes away the manufacturer codes that a scan appended. Only the texts change; whether an item
// is enabled is left to the caller.
void TMain_Form::ResetDeviceCaptions() {
    dev_chg->setText(QString::fromLatin1(kBaseCaptionChg));
    dev_blv->setText(QString::fromLatin1(kBaseCaptionBlv));
    dev_tevo->setText(QString::fromLatin1(kBaseCaptionTevo));
    dev_csl->setText(QString::fromLatin1(kBaseCaptionCsl));
    dev_csl2->setText(QString::fromLatin1(kBaseCaptionCsl2));
}

void TMain_Form::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events also come when a minimised window is restored. Without this check each one would
    // centre the window again and create another display.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    centreOnScreen(this);
    FormShow();
}

void TMain_Form::FormShow() {
    if (BusSettings.DebugWin)
        OpenMDBDebugWin();
    // Until this runs display is null, which is why the bus open and close handlers test it before
    // use.
    display = new TFixed7Seg(centralWidget());
    display->setObjectName(QStringLiteral("display"));
    display->SetDigits(5);
    display->SetActive(false);
    // The display is a child of the client area and not of the frame, so the frame's position is
    // added. The 2 pixels equal the frame's line width and keep its border visible: x = 203 + 2 =
    // 205, y = 8 + 2 = 10.
    display->move(Fcframe->x() + 2, Fcframe->y() + 2);
    display->ShowDisplay();
}

void TMain_Form::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    // The main window's close ends the application, even while other windows are shown.
    QCoreApplication::exit(0);
}

void TMain_Form::FormClose() {
    if (BusSettings.DebugWin)
        CloseMDBDebugWin();
    delete display;
    // Bus handlers may still run after this, and the null makes them skip the display.
    display = nullptr;
}

void TMain_Form::Exit1Click() {
    if (BusOpen)
        CloseMDB();
    // exit, not quit: quit would close the windows first and so run the close handler.
    QCoreApplication::exit(0);
}

void TMain_Form::MdebugwinClick() {
    OpenMDBDebugWin();
}

void TMain_Form::Info1Click() {
    if (FormInfo)
        FormInfo->exec();
}

void TMain_Form::MSetupClick() {
    if (!FormSetup)
        return;
    // Set before exec, which returns only when the dialog is done, so that the dialog can enable
    // "Sa&ve" while it is still open.
    FormSetup->onSaveEnabled = [this] { MSaveConf->setEnabled(true); };
    // A copy, not a reference: the dialog works on BusSettings itself, and a reference would
    // always compare equal afterwards.
    const auto scanBefore = BusSettings.ScanVec;
    FormSetup->exec();
    // The port may have changed, and while the bus is closed the fourth panel shows the configured
    // one.
    ShowLine();
    // With the bus closed there is nothing to offer, since the next open scans with the new
    // addresses anyway.
    if (BusOpen && BusSettings.ScanVec != scanBefore)
        offerRescan();
}

void TMain_Form::offerRescan() {
    // Not modal: the windows go on polling while the user decides.
    auto* box = new QMessageBox(
        QMessageBox::Question, QGuiApplication::applicationDisplayName(),
        QStringLiteral("The scan addresses changed. A device at a new address is found only by a "
                       "new scan.\n\nScan the bus again now? This closes and opens the bus "
                       "(the same as MDB > Close, then Open); device windows left open offer "
                       "Reopen."),
        QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("rescanOffer"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the answer is handled here. The bus may have been closed while
    // the question stood, hence the second look at BusOpen: a Yes must not open a bus the user has
    // closed.
    connect(box, &QMessageBox::finished, this, [this](int answer) {
        if (answer != QMessageBox::Yes || !BusOpen)
            return;
        // The close drops a scan that is still running, and the open then waits for its thread
        // before starting the new one, as both write the same device table. If the open fails, the
        // bus stays closed.
        mdb_closeClick();
        mdb_openClick();
    });
    box->open();
}

void TMain_Form::MSaveConfClick() {
    // A failed save leaves "Sa&ve" enabled, so the user can try again.
    if (SaveBusSetup())
        MSaveConf->setEnabled(false);
}

namespace {
// Shared by the device and statistics items. The visibility test has to come before show(), or a
// window shown for the first time would also count as still open.
void showDeviceWindow(QAction* item, QWidget* window) {
    item->setEnabled(false);
    // Chosen again while still shown after its device went with the bus: open it again.
    if (auto* device = qobject_cast<DeviceWindow*>(window); device && device->isVisible())
        device->reopenIfGone();
    if (window) {
        window->show();
        // show() does nothing for a window that is already visible, so raising and activating it
        // is what brings it forward from behind the others.
        window->raise();
        window->activateWindow();
    }
}
} // namespace

void TMain_Form::dev_chgClick() {
    showDeviceWindow(dev_chg, FormCHG);
}

void TMain_Form::dev_blvClick() {
    showDeviceWindow(dev_blv, FormBLV);
}

void TMain_Form::dev_tevoClick() {
    showDeviceWindow(dev_tevo, FormTevo);
}

void TMain_Form::dev_cslClick() {
    showDeviceWindow(dev_csl, FormCSL);
}

void TMain_Form::dev_csl2Click() {
    showDeviceWindow(dev_csl2, FormCSL2);
}

// The statistics items take the same path as the device items. They become available with the bus
// open itself and do not wait for the scan.
void TMain_Form::MBillStatClick() {
    showDeviceWindow(MBillStat, FormBillStat);
}

void TMain_Form::MCoinStatClick() {
    showDeviceWindow(MCoinStat, FormCoinStat);
}
