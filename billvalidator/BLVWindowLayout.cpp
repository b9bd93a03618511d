// Builds the controls of the bill validator window and wires their events.
#include "billvalidator/HandleBLV.h"

#include "platform/PollTimer.h"
#include "resources/Pictures.h"
#include "widgets/Fields.h"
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
constexpr QSize kAnimationFrame{48, 24};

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

// A label in front of its field; the label's accelerator-free text names the field for readers.
void addLabelled(QGridLayout* grid, int row, int column, const QString& label, QWidget* field) {
    auto* caption = new QLabel(label, field->parentWidget());
    caption->setBuddy(field);
    grid->addWidget(caption, row, column, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(field, row, column + 1);
}

} // namespace

TFormBLV::TFormBLV(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormBLV"));
    setWindowTitle(QStringLiteral(" Bill Validator"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, FieldColour::Silver);
    setPalette(silver);
    setAutoFillBackground(true);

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
    for (QLineEdit* narrow : {Fmanu, Fcountry, Fversion, Fescrow})
        narrow->setFixedWidth(70);
    for (QLineEdit* wide : {Fmodel, Fdevice, Ffeatures, Fstcap})
        wide->setMinimumWidth(150);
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
    auto* table = new QGridLayout(tableBox);
    table->setHorizontalSpacing(4);
    table->setVerticalSpacing(3);
    body->addWidget(tableBox);
    for (int block = 0; block < 2; ++block) {
        const int top = block * 5;
        table->addWidget(new QLabel(QStringLiteral("Coin"), tableBox), top + 1, 0);
        table->addWidget(new QLabel(QStringLiteral("unlock"), tableBox), top + 2, 0);
        table->addWidget(new QLabel(QStringLiteral("Escrow"), tableBox), top + 3, 0);
        if (block == 0)
            table->setRowMinimumHeight(4, 8);
    }
    for (int n = 0; n < 16; ++n) {
        const QString number = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        const int top = (n / 8) * 5;
        const int column = 1 + n % 8;
        auto* heading = new QLabel(number, tableBox);
        heading->setAlignment(Qt::AlignCenter);
        table->addWidget(heading, top, column);
        Fval[n] = makeReadOnlyField(tableBox, QStringLiteral("Fval") + number, Qt::AlignCenter);
        Fval[n]->setFixedWidth(62);
        table->addWidget(Fval[n], top + 1, column);
        // The boxes are too narrow for a caption; bill types 0-9 still carry "&0".."&9".
        Funlock[n] = makeBareCheckBox(tableBox, QStringLiteral("Funlock") + number,
                                      n < 10 ? QStringLiteral("&%1").arg(n) : QString());
        Funlock[n]->setToolTip(QStringLiteral("Accept bill type ") + number);
        table->addWidget(Funlock[n], top + 2, column, Qt::AlignCenter);
        FescrowBox[n] = makeBareCheckBox(tableBox, QStringLiteral("Fescrow") + number, QString());
        FescrowBox[n]->setToolTip(QStringLiteral("Hold bill type ") + number +
                                  QStringLiteral(" in escrow"));
        table->addWidget(FescrowBox[n], top + 3, column, Qt::AlignCenter);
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
    auto* frameSpot = new QWidget(this);
    frameSpot->setFixedSize(kAnimationFrame);
    auto* frames = new QStackedLayout(frameSpot);
    frames->setStackingMode(QStackedLayout::StackAll);
    for (int i = 0; i < 8; ++i) {
        Imgcn[i] = makePicture(frameSpot, "", QStringLiteral("banknote%1").arg(i), kAnimationFrame);
        Imgcn[i]->setObjectName(QStringLiteral("Imgcn%1").arg(i));
        frames->addWidget(Imgcn[i]);
        Imgcn[i]->hide();
    }
    bottom->addWidget(frameSpot);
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
    for (QWidget* w : {static_cast<QWidget*>(Freset), static_cast<QWidget*>(Fgetcurr),
                       static_cast<QWidget*>(Fsetcurr), static_cast<QWidget*>(Fdopoll)})
        w->setEnabled(false);

    status =
        new TStatusPanels(this, {200, Qt::AlignLeft}, {60, Qt::AlignRight}, {50, Qt::AlignLeft});
    outer->addWidget(status);

    m_timer = new PollTimer(this, &HandleBLV::BLVTimerProc);

    connect(Freset, &QPushButton::clicked, this, &TFormBLV::FresetClick);
    connect(Fgetcurr, &QPushButton::clicked, this, &TFormBLV::FgetcurrClick);
    connect(Fsetcurr, &QPushButton::clicked, this, &TFormBLV::FsetcurrClick);
    connect(Fdoescrow, &QPushButton::clicked, this, &TFormBLV::FdoescrowClick);
    connect(Fdostack, &QPushButton::clicked, this, &TFormBLV::FdostackClick);
    connect(CloseBLVForm, &QPushButton::clicked, this, &TFormBLV::CloseBLVFormClick);
    // Any change of the box, by the user or from code, switches polling.
    connect(Fdopoll, &QCheckBox::toggled, this, &TFormBLV::FdopollClick);
}
