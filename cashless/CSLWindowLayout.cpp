// The controls that only the cashless reader window has, and where they sit.
#include "cashless/HandleCSL.h"

#include "widgets/Fields.h"
#include "widgets/LabelledField.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// One function per reader, because the window kind holds a plain function that takes no reader
// number.
int32_t closeReader1() {
    return CloseCashless(1);
}
int32_t closeReader2() {
    return CloseCashless(2);
}

// What sets the two readers' windows apart, for the shared frame. The address is the bus address
// byte without its low three bits: 0x10 >> 3 = 2 for reader 1 and 0x60 >> 3 = 12 for reader 2.
DeviceWindowKind kindOf(int reader) {
    return DeviceWindowKind{
        .objectName = reader == 1 ? "FormCSL" : "FormCSL2",
        .caption = reader == 1 ? " Cashless Reader" : " Cashless Reader 2",
        .address = reader == 1 ? 2 : 12,
        .closeButton = reader == 1 ? "CloseCSLForm" : "CloseCSL2Form",
        .tableTitle = nullptr, // a reader has no coin or bill types
        .animation = PollAnimation::Kind::Coin,
        .animationSize = 24,
        .pollLabel = "Poll",
        .barePollBox = true,
        .pictureSize = 132,
        .closeDevice = reader == 1 ? closeReader1 : closeReader2,
        .busyWhileClosing = false,
    };
}

// Gives each window its own polling flag, frame and timer routine, so that polling one reader
// leaves the other's state alone. A reader other than 1 gets the second set.
DevicePolling pollingOf(int reader) {
    using namespace HandleCSL;
    if (reader == 1)
        return {CSLPolling, PollFrame, CSLTimerProc};
    return {CSL2Polling, PollFrame2, CSL2TimerProc};
}

// Buttons for the vend panel. The & in a caption marks its Alt key: q, e, u, f, m, h and l are
// taken here and n by "E&nabled", so a new button needs a letter of its own, or the shortcut
// becomes ambiguous.
QPushButton* makeButton(QWidget* parent, const char* objectName, const char* caption,
                        const char* tip) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QLatin1String(objectName));
    button->setToolTip(QString::fromLatin1(tip));
    button->setEnabled(false); // the session's state enables it
    return button;
}

// A narrow, right-aligned figure that ShowStat fills; empty until the first statistics are read.
QLineEdit* statField(QWidget* parent, const char* name) {
    QLineEdit* f =
        makeReadOnlyField(parent, QLatin1String(name), Qt::AlignRight | Qt::AlignVCenter);
    setFieldColour(f, FieldColour::White);
    f->setFixedWidth(70);
    return f;
}

} // namespace

// The frame is built first, so its fields (Fmanu, Fdopoll and the like) and its layouts (identity,
// body, afterPoll) are there to be filled here. No reader is opened in the constructor; that waits
// for FormShow.
TFormCSL::TFormCSL(int reader, QWidget* parent)
    : DeviceWindow(kindOf(reader), pollingOf(reader), parent), m_reader(reader) {
    Flevel = makeReadOnlyField(this, QStringLiteral("Flevel"), Qt::AlignCenter);
    Fscale = makeReadOnlyField(this, QStringLiteral("Fscale"), Qt::AlignCenter);
    Foptions = makeReadOnlyField(this, QStringLiteral("Foptions"));
    // The two prices are plain line edits because FsetcurrClick reads back what the user types in
    // them; the other identity fields made here are read-only.
    FmaxPrice = new QLineEdit(this);
    FmaxPrice->setObjectName(QStringLiteral("FmaxPrice"));
    FmaxPrice->setToolTip(QStringLiteral("Highest price of the machine; empty: not known"));
    FminPrice = new QLineEdit(this);
    FminPrice->setObjectName(QStringLiteral("FminPrice"));
    FminPrice->setToolTip(QStringLiteral("Lowest price of the machine; empty: not known"));
    // The reader is told the range only by "&Set"; until then the library has none to show.
    FmaxPrice->setPlaceholderText(QStringLiteral("not sent"));
    FminPrice->setPlaceholderText(QStringLiteral("not sent"));
    addLabelled(identity, 0, 0, QStringLiteral("Manufacturer"), Fmanu);
    addLabelled(identity, 0, 2, QStringLiteral("Model"), Fmodel);
    addLabelled(identity, 1, 0, QStringLiteral("Country"), Fcountry);
    addLabelled(identity, 1, 2, QStringLiteral("Device"), Fdevice);
    addLabelled(identity, 2, 0, QStringLiteral("Version"), Fversion);
    addLabelled(identity, 2, 2, QStringLiteral("Features"), Ffeatures);
    addLabelled(identity, 3, 0, QStringLiteral("Level"), Flevel);
    addLabelled(identity, 3, 2, QStringLiteral("Scale"), Fscale);
    addLabelled(identity, 4, 0, QStringLiteral("Max price"), FmaxPrice);
    addLabelled(identity, 4, 2, QStringLiteral("Min price"), FminPrice);
    addLabelled(identity, 5, 0, QStringLiteral("Options"), Foptions);
    // Placed a second time so that the list of options spans three columns, 1 to 3, instead of
    // one.
    identity->addWidget(Foptions, 5, 1, 1, 3);
    for (QLineEdit* narrow : {Fmanu, Fcountry, Fversion, Flevel, FmaxPrice})
        narrow->setFixedWidth(70);
    for (QLineEdit* wide : {Fmodel, Fdevice, Ffeatures, Fscale, FminPrice})
        wide->setFixedWidth(150);
    FminPrice->setFixedWidth(70);
    // Rows 0 to 5 are in use; the empty row 6 takes the spare height, so the fields stay together
    // at the top.
    identity->setRowStretch(6, 1);

    // ShowCSL shows one of these two: the first after a good read of the set-up, the second after
    // a failed one.
    Imgcslok = addPicture("Imgcslok", "cashless");
    Imgcslerr = addPicture("Imgcslerr", "cashless_error");

    // The vend panel: what the machine does in a vend, and the session's state.
    vendPanel = new QGroupBox(QStringLiteral("Vend"), this);
    vendPanel->setObjectName(QStringLiteral("vendPanel"));
    auto* vend = new QGridLayout(vendPanel);
    // Starts with a price that amountOf can read, so a vend can be tried without typing.
    Fprice = new QLineEdit(QStringLiteral("1.50"), vendPanel);
    Fprice->setObjectName(QStringLiteral("Fprice"));
    Fprice->setFixedWidth(70);
    Fprice->setToolTip(QStringLiteral("The price of the vend or the cash sale"));
    Fitem = new QSpinBox(vendPanel);
    Fitem->setObjectName(QStringLiteral("Fitem"));
    // The whole range of a 16-bit item number.
    Fitem->setRange(0, 65535);
    Fitem->setValue(1);
    Fitem->setToolTip(QStringLiteral("The item number"));
    // The buttons follow the course of a vend: request, then cancel while the reader thinks, or
    // success or failure once it has approved. showState enables those that fit the state, so a
    // new button also needs a line there.
    FvendRequest = makeButton(vendPanel, "FvendRequest", "Re&quest vend",
                              "VEND REQUEST: ask the reader to approve the price");
    FvendCancel = makeButton(vendPanel, "FvendCancel", "Cancel v&end",
                             "VEND CANCEL: call off the vend before the reader answers");
    FvendSuccess =
        makeButton(vendPanel, "FvendSuccess", "Vend s&uccess", "VEND SUCCESS: the product is out");
    FvendFailure = makeButton(vendPanel, "FvendFailure", "Vend &failure",
                              "VEND FAILURE: nothing came out; the reader refunds");
    FsessionComplete = makeButton(vendPanel, "FsessionComplete", "Session co&mplete",
                                  "SESSION COMPLETE: end the customer's session");
    FcashSale = makeButton(vendPanel, "FcashSale", "Cas&h sale",
                           "CASH SALE: tell the reader of a vend paid in cash");
    FreaderCancel = makeButton(vendPanel, "FreaderCancel", "Reader cance&l",
                               "READER CANCEL: abort a card being read");
    // Holds the state in words, written by showState.
    Fstate = makeReadOnlyField(vendPanel, QStringLiteral("Fstate"));
    setFieldColour(Fstate, FieldColour::White);
    Fstate->setMinimumWidth(330);
    // The grid has six columns: labels in 0 and 2, their fields in 1 and 3, buttons in 4 and 5.
    // The wider buttons of the second row span two columns each, 0-1 and 2-3.
    addLabelled(vend, 0, 0, QStringLiteral("Price"), Fprice);
    addLabelled(vend, 0, 2, QStringLiteral("Item"), Fitem);
    vend->addWidget(FvendRequest, 0, 4);
    vend->addWidget(FvendCancel, 0, 5);
    vend->addWidget(FvendSuccess, 1, 0, 1, 2);
    vend->addWidget(FvendFailure, 1, 2, 1, 2);
    vend->addWidget(FsessionComplete, 1, 4);
    vend->addWidget(FcashSale, 1, 5);
    addLabelled(vend, 2, 0, QStringLiteral("Session"), Fstate);
    // Spans columns 1 to 4 to make room for the long funds text, which leaves column 5 to
    // FreaderCancel.
    vend->addWidget(Fstate, 2, 1, 1, 4);
    vend->addWidget(FreaderCancel, 2, 5);
    // Index 1 puts the panel below the first item of the frame's body.
    body->insertWidget(1, vendPanel);

    // The reader's statistics: its vends and sales, apart from the coin and bill credit.
    statPanel = new QGroupBox(QStringLiteral("Statistics"), this);
    statPanel->setObjectName(QStringLiteral("statPanel"));
    auto* stat = new QGridLayout(statPanel);
    // Counts and totals sit in pairs: vends with their total, cash sales with theirs. Denied and
    // failed vends have a count only.
    FstatVends = statField(statPanel, "FstatVends");
    FstatVendTotal = statField(statPanel, "FstatVendTotal");
    FstatDenied = statField(statPanel, "FstatDenied");
    FstatFailed = statField(statPanel, "FstatFailed");
    FstatCashSales = statField(statPanel, "FstatCashSales");
    FstatCashTotal = statField(statPanel, "FstatCashTotal");
    addLabelled(stat, 0, 0, QStringLiteral("Vends"), FstatVends);
    addLabelled(stat, 0, 2, QStringLiteral("Total"), FstatVendTotal);
    addLabelled(stat, 0, 4, QStringLiteral("Denied"), FstatDenied);
    addLabelled(stat, 1, 0, QStringLiteral("Cash sales"), FstatCashSales);
    addLabelled(stat, 1, 2, QStringLiteral("Total"), FstatCashTotal);
    addLabelled(stat, 1, 4, QStringLiteral("Failed"), FstatFailed);
    // Index 2 is the place straight below vendPanel, which is already at 1.
    body->insertWidget(2, statPanel);

    Fenable = new QCheckBox(QStringLiteral("E&nabled"), this);
    Fenable->setObjectName(QStringLiteral("Fenable"));
    Fenable->setToolTip(QStringLiteral("READER ENABLE / DISABLE: whether it takes cards"));
    Fenable->setEnabled(false);
    // Handed to the frame with its other action controls, since showState changes only the tick
    // and not whether the box can be clicked.
    addActionControl(Fenable);
    afterPoll->addSpacing(12);
    afterPoll->addWidget(Fenable);

    Fdopoll->setToolTip(QStringLiteral("Poll the cashless reader"));
    Fdopoll->setEnabled(false); // polling needs an open reader
    Fsetcurr->setToolTip(QStringLiteral("SETUP max/min prices: send the price range"));

    // clicked comes from the user alone; setChecked does not emit it. So when showState moves the
    // tick to follow the reader, no enable or disable command goes out. The slot gets the new tick
    // as its argument.
    connect(Fenable, &QCheckBox::clicked, this, &TFormCSL::FenableClick);
    // Only this window's own buttons are connected here; read, reset and set reach it through the
    // frame's virtual methods.
    connect(FvendRequest, &QPushButton::clicked, this, &TFormCSL::FvendRequestClick);
    connect(FvendCancel, &QPushButton::clicked, this, &TFormCSL::FvendCancelClick);
    connect(FvendSuccess, &QPushButton::clicked, this, &TFormCSL::FvendSuccessClick);
    connect(FvendFailure, &QPushButton::clicked, this, &TFormCSL::FvendFailureClick);
    connect(FsessionComplete, &QPushButton::clicked, this, &TFormCSL::FsessionCompleteClick);
    connect(FcashSale, &QPushButton::clicked, this, &TFormCSL::FcashSaleClick);
    connect(FreaderCancel, &QPushButton::clicked, this, &TFormCSL::FreaderCancelClick);
}
