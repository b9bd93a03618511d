// The controls that only the bill validator window has, and where they sit.
#include "billvalidator/HandleBLV.h"

#include "widgets/CoinGrid.h"
#include "widgets/Fields.h"
#include "widgets/LabelledField.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// What sets this window apart within the shared DeviceWindow frame: names, captions and sizes, the
// device's address on the bus, and the library call that closes it.
const DeviceWindowKind kBillValidator{
    .objectName = "FormBLV",
    .caption = " Bill Validator",
    .address = 6,
    .closeButton = "CloseBLVForm",
    .tableTitle = "Bills",
    .animation = PollAnimation::Kind::Banknote,
    .animationSize = 24,
    .pollLabel = "Poll",
    .barePollBox = true,
    .pictureSize = 132,
    .closeDevice = CloseBLV,
    .busyWhileClosing = false,
};

// Builds both escrow buttons alike, so they line up at the same width and behave the same when
// hidden.
QPushButton* makeEscrowButton(QWidget* parent, const char* objectName, const char* caption,
                              const char* tip) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QLatin1String(objectName));
    button->setToolTip(QString::fromLatin1(tip));
    button->setFixedWidth(80);
    // Keeps its place when hidden, so the window does not jump when a bill reaches escrow.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    // Hidden until showPollRecord() meets a route whose row has escrowButtons set.
    button->hide();
    return button;
}

} // namespace

// Hands the frame this module's polling flag, frame counter and timer routine. The body relies on
// the base constructor having made the shared layouts and fields, such as identity, top, table and
// Fmanu, and adds this window's own to them.
TFormBLV::TFormBLV(QWidget* parent)
    : DeviceWindow(kBillValidator,
                   {HandleBLV::BLVPolling, HandleBLV::PollFrame, HandleBLV::BLVTimerProc}, parent) {
    // A second pointer to the frame's button under this window's name, not another button.
    CloseBLVForm = closeButton;

    // Shows whether the validator has an escrow at all. The ticks per bill type are in FescrowBox,
    // though their object names start with Fescrow too.
    Fescrow = makeReadOnlyField(this, QStringLiteral("Fescrow"), Qt::AlignCenter);
    Fstcap = makeReadOnlyField(this, QStringLiteral("Fstcap"), Qt::AlignCenter);
    addLabelled(identity, 0, 0, QStringLiteral("Manufacturer"), Fmanu);
    addLabelled(identity, 0, 2, QStringLiteral("Model"), Fmodel);
    addLabelled(identity, 1, 0, QStringLiteral("Country"), Fcountry);
    addLabelled(identity, 1, 2, QStringLiteral("Device"), Fdevice);
    addLabelled(identity, 2, 0, QStringLiteral("Version"), Fversion);
    addLabelled(identity, 2, 2, QStringLiteral("Features"), Ffeatures);
    addLabelled(identity, 3, 0, QStringLiteral("Return"), Fescrow);
    addLabelled(identity, 3, 2, QStringLiteral("Capacity"), Fstcap);
    for (QLineEdit* narrow : {Fmanu, Fcountry, Fversion, Fescrow, Fstcap})
        narrow->setFixedWidth(70);
    for (QLineEdit* wide : {Fmodel, Fdevice, Ffeatures})
        wide->setFixedWidth(150);
    // Row 4 is empty and takes the spare height, which keeps the four filled rows together at the
    // top.
    identity->setRowStretch(4, 1);

    // ShowBLV() shows this picture after the identity was read and the error picture when the read
    // failed.
    Imgblvok = addPicture("Imgblvok", "billvalidator");
    Imgblverr = addPicture("Imgblverr", "billvalidator_error");

    // The escrow buttons, right of the pictures; a bill in escrow shows them.
    Fdoescrow = makeEscrowButton(this, "Fdoescrow", "&Escrow", "Return the bill held in escrow");
    // The ampersand sets the shortcut letter: Alt+K here and Alt+E for the button above. A new
    // caption needs a letter that does not clash.
    Fdostack = makeEscrowButton(this, "Fdostack", "Stac&k", "Stack the bill held in escrow");
    auto* escrowButtons = new QVBoxLayout;
    escrowButtons->addWidget(Fdoescrow);
    escrowButtons->addWidget(Fdostack);
    // Takes the space below, so the two buttons stay at the top of their column.
    escrowButtons->addStretch(1);
    top->addLayout(escrowButtons);
    connect(Fdoescrow, &QPushButton::clicked, this, &TFormBLV::FdoescrowClick);
    connect(Fdostack, &QPushButton::clicked, this, &TFormBLV::FdostackClick);

    // The index in both arrays is the bill type, the same index ReadBLVCurrent() uses for Enable
    // and Escrow.
    Funlock = table->addCheckRow(QStringLiteral("unlock"), QStringLiteral("Funlock"), true);
    FescrowBox = table->addCheckRow(QStringLiteral("Escrow"), QStringLiteral("Fescrow"));
    for (int n = 0; n < 16; ++n) {
        // Two decimal digits with a leading zero, so type 3 reads "03" and type 12 reads "12".
        const QString number = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        Funlock[n]->setToolTip(QStringLiteral("Accept bill type ") + number);
        FescrowBox[n]->setToolTip(QStringLiteral("Hold bill type ") + number +
                                  QStringLiteral(" in escrow"));
    }

    Fdopoll->setToolTip(QStringLiteral("Poll the bill validator"));
    // Polling needs an open device: the box waits for the first opening, like the buttons.
    Fdopoll->setEnabled(false);
    // Holds the number of bills in the stacker. ShowStacker() fills it and turns it yellow when
    // the stacker reports full.
    Ftotal = makeReadOnlyField(this, QStringLiteral("Ftotal"), Qt::AlignRight | Qt::AlignVCenter);
    setFieldColour(Ftotal, FieldColour::White);
    Ftotal->setFixedWidth(70);
    afterPoll->addSpacing(12);
    afterPoll->addWidget(new QLabel(QStringLiteral("Stacker"), this));
    afterPoll->addWidget(Ftotal);
}
