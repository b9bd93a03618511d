// Builds the controls of the bill validator window and wires their events.
#include "billvalidator/HandleBLV.h"

#include "platform/PollTimer.h"
#include "resources/Pictures.h"
#include "widgets/CoinGrid.h"
#include "widgets/Fields.h"
#include "widgets/FormBehaviour.h"
#include "widgets/LabelledField.h"
#include "widgets/PollAnimation.h"
#include "widgets/StatusPanels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr QSize kDevicePicture{132, 132};

QLabel* makePicture(QWidget* parent, const char* objectName, const QString& picture, QSize size) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setFixedSize(size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(loadPicture(picture, size));
    label->hide();
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

// A check box only as wide as its indicator: a caption it has is not shown, but its accelerator
// still works.
QCheckBox* makeBareCheckBox(QWidget* parent, const QString& objectName, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(objectName);
    box->setFixedWidth(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) + 2);
    return box;
}

} // namespace

TFormBLV::TFormBLV(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormBLV"));
    setWindowTitle(QStringLiteral(" Bill Validator"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 8);
    body->setSpacing(10);
    outer->addLayout(body);

    // Identity, the device picture and the escrow buttons.
    auto* top = new QHBoxLayout;
    body->addLayout(top);
    auto* identity = new QGridLayout;
    identity->setHorizontalSpacing(6);
    identity->setVerticalSpacing(6);
    top->addLayout(identity, 1);
    const auto centred = Qt::AlignCenter;
    Fmanu = makeReadOnlyField(this, QStringLiteral("Fmanu"), centred);
    Fmodel = makeReadOnlyField(this, QStringLiteral("Fmodel"));
    Fdevice = makeReadOnlyField(this, QStringLiteral("Fdevice"));
    Ffeatures = makeReadOnlyField(this, QStringLiteral("Ffeatures"));
    Fcountry = makeReadOnlyField(this, QStringLiteral("Fcountry"), centred);
    Fversion = makeReadOnlyField(this, QStringLiteral("Fversion"), centred);
    Fescrow = makeReadOnlyField(this, QStringLiteral("Fescrow"), centred);
    Fstcap = makeReadOnlyField(this, QStringLiteral("Fstcap"), centred);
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
    identity->setRowStretch(4, 1);

    // The two device pictures share one spot; at most one is visible.
    auto* pictureSpot = new QWidget(this);
    pictureSpot->setFixedSize(kDevicePicture);
    auto* pictures = new QStackedLayout(pictureSpot);
    pictures->setStackingMode(QStackedLayout::StackAll);
    Imgblvok =
        makePicture(pictureSpot, "Imgblvok", QStringLiteral("billvalidator"), kDevicePicture);
    Imgblverr = makePicture(pictureSpot, "Imgblverr", QStringLiteral("billvalidator_error"),
                            kDevicePicture);
    pictures->addWidget(Imgblvok);
    pictures->addWidget(Imgblverr);
    Imgblvok->hide();
    Imgblverr->hide();
    top->addWidget(pictureSpot);

    auto* escrowButtons = new QVBoxLayout;
    Fdoescrow = makeButton(this, "Fdoescrow", QStringLiteral("&Escrow"));
    Fdostack = makeButton(this, "Fdostack", QStringLiteral("Stac&k"));
    Fdoescrow->setToolTip(QStringLiteral("Return the bill held in escrow"));
    Fdostack->setToolTip(QStringLiteral("Stack the bill held in escrow"));
    for (QPushButton* b : {Fdoescrow, Fdostack}) {
        b->setFixedWidth(80);
        // Keep their place when hidden, so the window does not jump when a bill reaches escrow.
        QSizePolicy policy = b->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        b->setSizePolicy(policy);
        b->hide();
        escrowButtons->addWidget(b);
    }
    escrowButtons->addStretch(1);
    top->addLayout(escrowButtons);

    // The bill table: two rows of eight bill types, each a value, an accept and an escrow box.
    auto* tableBox = new QGroupBox(QStringLiteral("Bills"), this);
    auto* tableLayout = new QVBoxLayout(tableBox);
    auto* table = new CoinGrid(tableBox);
    tableLayout->addWidget(table);
    body->addWidget(tableBox);
    Fval = table->addReadOnlyRow(QStringLiteral("Coin"), QStringLiteral("Fval"));
    Funlock = table->addCheckRow(QStringLiteral("unlock"), QStringLiteral("Funlock"), true);
    FescrowBox = table->addCheckRow(QStringLiteral("Escrow"), QStringLiteral("Fescrow"));
    for (int n = 0; n < 16; ++n) {
        const QString number = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        Fval[n]->setFixedWidth(66);
        Funlock[n]->setToolTip(QStringLiteral("Accept bill type ") + number);
        FescrowBox[n]->setToolTip(QStringLiteral("Hold bill type ") + number +
                                  QStringLiteral(" in escrow"));
    }

    // Polling, its animation, the stacker and the buttons.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    body->addLayout(bottom);
    auto* pollLabel = new QLabel(QStringLiteral("Poll"), this);
    Fdopoll = makeBareCheckBox(this, QStringLiteral("Fdopoll"), QStringLiteral("&P"));
    Fdopoll->setToolTip(QStringLiteral("Poll the bill validator"));
    pollLabel->setBuddy(Fdopoll);
    bottom->addWidget(pollLabel);
    bottom->addWidget(Fdopoll);
    auto* animation = new PollAnimation(this, PollAnimation::Kind::Banknote);
    for (int i = 0; i < PollAnimation::Frames; ++i)
        Imgcn[i] = animation->frame(i);
    bottom->addWidget(animation);
    bottom->addSpacing(12);
    Ftotal = makeReadOnlyField(this, QStringLiteral("Ftotal"), Qt::AlignRight | Qt::AlignVCenter);
    setFieldColour(Ftotal, FieldColour::White);
    Ftotal->setFixedWidth(70);
    bottom->addWidget(new QLabel(QStringLiteral("Stacker"), this));
    bottom->addWidget(Ftotal);
    bottom->addStretch(1);
    Freset = makeButton(this, "Freset", QStringLiteral("Rese&t"));
    Fgetcurr = makeButton(this, "Fgetcurr", QStringLiteral("&Read"));
    Fsetcurr = makeButton(this, "Fsetcurr", QStringLiteral("&Set"));
    CloseBLVForm = makeButton(this, "CloseBLVForm", QStringLiteral("&Close"));
    for (QPushButton* b : {Freset, Fgetcurr, Fsetcurr, CloseBLVForm})
        bottom->addWidget(b);
    setActionsEnabled(false); // until the device is open

    status =
        new TStatusPanels(this, {200, Qt::AlignLeft}, {60, Qt::AlignRight}, {50, Qt::AlignLeft});
    outer->addWidget(status);

    m_poll = PollSwitch(Fdopoll, new PollTimer(this, &HandleBLV::BLVTimerProc), animation,
                        HandleBLV::BLVPolling, HandleBLV::PollFrame);

    connect(Freset, &QPushButton::clicked, this, &TFormBLV::FresetClick);
    connect(Fgetcurr, &QPushButton::clicked, this, &TFormBLV::FgetcurrClick);
    connect(Fsetcurr, &QPushButton::clicked, this, &TFormBLV::FsetcurrClick);
    connect(Fdoescrow, &QPushButton::clicked, this, &TFormBLV::FdoescrowClick);
    connect(Fdostack, &QPushButton::clicked, this, &TFormBLV::FdostackClick);
    connect(CloseBLVForm, &QPushButton::clicked, this, &TFormBLV::CloseBLVFormClick);
    // Any change of the box, by the user or from code, switches polling.
    connect(Fdopoll, &QCheckBox::toggled, this, &TFormBLV::FdopollClick);

    setupFixedWindow(this, true);
}
