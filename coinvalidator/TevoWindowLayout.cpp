// Builds the controls of the coin validator window and wires their events.
#include "coinvalidator/HandleTevo.h"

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

QLabel* makePicture(QWidget* parent, const char* objectName, const QString& picture) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setFixedSize(kDevicePicture);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(loadPicture(picture, kDevicePicture));
    label->hide();
    return label;
}

// Buttons take no keyboard focus from the fields; their accelerators still work.
QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLineEdit* makeEditableField(QWidget* parent, const char* objectName) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setAlignment(Qt::AlignCenter);
    field->setFocusPolicy(Qt::StrongFocus);
    setFieldColour(field, FieldColour::White);
    return field;
}

} // namespace

TFormTevo::TFormTevo(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormTevo"));
    setWindowTitle(QStringLiteral(" Coin Validator"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 8);
    body->setSpacing(10);
    outer->addLayout(body);

    // Identity and the device picture.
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
    Fcustomer = makeReadOnlyField(this, QStringLiteral("Fcustomer"));
    Fcountry = makeReadOnlyField(this, QStringLiteral("Fcountry"), centred);
    Fversion = makeReadOnlyField(this, QStringLiteral("Fversion"), centred);
    Ftubes = makeReadOnlyField(this, QStringLiteral("Ftubes"), centred);
    Fcashbox = makeEditableField(this, "Fcashbox");
    addLabelled(identity, 0, 0, QStringLiteral("Manufacturer"), Fmanu);
    addLabelled(identity, 0, 2, QStringLiteral("Model"), Fmodel);
    addLabelled(identity, 1, 0, QStringLiteral("Country"), Fcountry);
    addLabelled(identity, 1, 2, QStringLiteral("Device"), Fdevice);
    addLabelled(identity, 2, 0, QStringLiteral("Version"), Fversion);
    addLabelled(identity, 2, 2, QStringLiteral("Features"), Ffeatures);
    addLabelled(identity, 3, 0, QStringLiteral("Slots"), Ftubes);
    LabelCustomer = addLabelled(identity, 3, 2, QStringLiteral("Customer"), Fcustomer);
    LabelCustomer->setObjectName(QStringLiteral("LabelCustomer"));
    addLabelled(identity, 4, 0, QStringLiteral("Cashbox"), Fcashbox);
    for (QLineEdit* narrow : {Fmanu, Fcountry, Fversion, Ftubes, Fcashbox})
        narrow->setFixedWidth(70);
    for (QLineEdit* wide : {Fmodel, Fdevice, Ffeatures, Fcustomer})
        wide->setFixedWidth(150);
    identity->setRowStretch(5, 1);
    // The form carries them hidden; creation shows them.
    LabelCustomer->hide();
    Fcustomer->hide();
    QSizePolicy keepPlace = Fcustomer->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    Fcustomer->setSizePolicy(keepPlace);

    // The six device pictures share one spot.
    auto* pictureSpot = new QWidget(this);
    pictureSpot->setFixedSize(kDevicePicture);
    auto* pictures = new QStackedLayout(pictureSpot);
    pictures->setStackingMode(QStackedLayout::StackAll);
    ImgTevoX = makePicture(pictureSpot, "ImgTevoX", QStringLiteral("coinvalidator_x"));
    ImgTevoY = makePicture(pictureSpot, "ImgTevoY", QStringLiteral("coinvalidator_y"));
    ImgTevoZ = makePicture(pictureSpot, "ImgTevoZ", QStringLiteral("coinvalidator_z"));
    ImgPellix = makePicture(pictureSpot, "ImgPellix", QStringLiteral("coinvalidator_z2"));
    ImgTevounknown =
        makePicture(pictureSpot, "ImgTevounknown", QStringLiteral("coinvalidator_unknown"));
    ImgTevoerr = makePicture(pictureSpot, "ImgTevoerr", QStringLiteral("coinvalidator_error"));
    for (QLabel* picture : {ImgTevoX, ImgTevoY, ImgTevoZ, ImgPellix, ImgTevounknown, ImgTevoerr}) {
        pictures->addWidget(picture);
        picture->hide();
    }
    top->addWidget(pictureSpot);

    // Accepts every coin type at once; kept for service use, never shown.
    Funlockall = makeButton(this, "Funlockall", QStringLiteral("Unlock"));
    Funlockall->hide();

    // The coin table: two rows of eight coin types, each a value, a slot, an unlock and a
    // cashbox box.
    auto* tableBox = new QGroupBox(QStringLiteral("Coins"), this);
    auto* tableLayout = new QVBoxLayout(tableBox);
    auto* table = new CoinGrid(tableBox);
    tableLayout->addWidget(table);
    body->addWidget(tableBox);
    Fval = table->addReadOnlyRow(QStringLiteral("Coin"), QStringLiteral("Fval"));
    Fslt = table->addEditableRow(QStringLiteral("Slot"), QStringLiteral("Fslt"));
    Funlock = table->addCheckRow(QStringLiteral("unlock"), QStringLiteral("Funlock"), true);
    Ficb = table->addCheckRow(QStringLiteral("in Cashbox"), QStringLiteral("Ficb"));
    for (int n = 0; n < 16; ++n) {
        const QString number = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        Fval[n]->setFixedWidth(66);
        Fslt[n]->setFixedWidth(66);
        Funlock[n]->setFocusPolicy(Qt::NoFocus);
        Ficb[n]->setFocusPolicy(Qt::NoFocus);
        Funlock[n]->setToolTip(QStringLiteral("Accept coin type ") + number);
        Ficb[n]->setToolTip(QStringLiteral("Route coin type ") + number +
                            QStringLiteral(" to the cashbox"));
    }

    // Polling, its animation and the buttons.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    body->addLayout(bottom);
    auto* pollLabel = new QLabel(QStringLiteral("&Poll"), this);
    Fdopoll = new QCheckBox(QStringLiteral("&P"), this);
    Fdopoll->setObjectName(QStringLiteral("Fdopoll"));
    Fdopoll->setFocusPolicy(Qt::NoFocus);
    Fdopoll->setToolTip(QStringLiteral("Poll the coin validator"));
    // Alt+P reaches the box through its label, which clicks a button buddy; the box's own
    // mnemonic would make the key ambiguous and do nothing.
    Fdopoll->setShortcut(QKeySequence());
    pollLabel->setBuddy(Fdopoll);
    bottom->addWidget(pollLabel);
    bottom->addWidget(Fdopoll);
    auto* animation = new PollAnimation(this, PollAnimation::Kind::Coin);
    for (int i = 0; i < PollAnimation::Frames; ++i)
        Imgcn[i] = animation->frame(i);
    bottom->addWidget(animation);
    bottom->addStretch(1);
    Freset = makeButton(this, "Freset", QStringLiteral("Rese&t"));
    Fgetcurr = makeButton(this, "Fgetcurr", QStringLiteral("&Read"));
    Fsetcurr = makeButton(this, "Fsetcurr", QStringLiteral("&Set"));
    Fsetcurr->setFocusPolicy(Qt::StrongFocus); // the one button in the tab order
    CloseTevoForm = makeButton(this, "CloseTevoForm", QStringLiteral("&Close"));
    for (QPushButton* b : {Freset, Fgetcurr, Fsetcurr, CloseTevoForm})
        bottom->addWidget(b);
    // Disabled until the first opening.
    for (QPushButton* b : {Freset, Fgetcurr, Fsetcurr})
        b->setEnabled(false);

    status =
        new TStatusPanels(this, {200, Qt::AlignLeft}, {60, Qt::AlignRight}, {50, Qt::AlignLeft});
    outer->addWidget(status);

    m_poll = PollSwitch(Fdopoll, new PollTimer(this, &HandleTevo::TevoTimerProc), animation,
                        HandleTevo::TevoPolling, HandleTevo::PollFrame);

    connect(Freset, &QPushButton::clicked, this, &TFormTevo::FresetClick);
    connect(Fgetcurr, &QPushButton::clicked, this, &TFormTevo::FgetcurrClick);
    connect(Fsetcurr, &QPushButton::clicked, this, &TFormTevo::FsetcurrClick);
    connect(Funlockall, &QPushButton::clicked, this, &TFormTevo::FunlockallClick);
    connect(CloseTevoForm, &QPushButton::clicked, this, &TFormTevo::CloseTevoFormClick);
    // Any change of the box, by the user or from code, switches polling.
    connect(Fdopoll, &QCheckBox::toggled, this, &TFormTevo::FdopollClick);

    setupFixedWindow(this, true);
    FormCreate();
}
