// The controls of the change giver window and where they sit.
#include "changer/HandleCHG.h"
#include "changer/HandleCHG_vars.h"

#include "platform/PollTimer.h"
#include "resources/Pictures.h"
#include "widgets/CoinGrid.h"
#include "widgets/Fields.h"
#include "widgets/FormBehaviour.h"
#include "widgets/LabelledField.h"
#include "widgets/PollAnimation.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize kPictureSize{96, 96};
constexpr int kCoinSize = 22;
constexpr int kCoinFieldWidth = 62;
constexpr int kIdentityFieldWidth = 120;

QLabel* makePicture(QWidget* parent, const char* name, const QString& picture, QSize size) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedSize(size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(loadPicture(picture, size));
    // Stacked pictures keep their place when all of them are hidden.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    return label;
}
} // namespace

TFormCHG::TFormCHG(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormCHG");
    setWindowTitle(" Change Giver");
    buildControls();
    m_poll =
        PollSwitch(Fdopoll, new PollTimer(this, CHGTimerProc), animation, CHGPolling, PollFrame);
    setupFixedWindow(this, true);
}

void TFormCHG::buildControls() {
    // Menus.
    menuBar = new QMenuBar(this);
    menuBar->setObjectName("menuBar");
    MDispense = menuBar->addMenu("&Dispense");
    MDispense->setObjectName("MDispense");
    Mdispcoins = MDispense->addAction("&Coins", this, &TFormCHG::MdispcoinsClick);
    Mdispcoins->setObjectName("Mdispcoins");
    Mdispvalue = MDispense->addAction("&Value", this, &TFormCHG::MdispvalueClick);
    Mdispvalue->setObjectName("Mdispvalue");
    MDisplay = menuBar->addMenu("Dis&play");
    MDisplay->setObjectName("MDisplay");
    MDWrite = MDisplay->addAction("&Write", this, &TFormCHG::MDWriteClick);
    MDWrite->setObjectName("MDWrite");
    // Only a changer with a display enables it, at its first opening.
    MDisplay->setEnabled(false);

    // Identity: two columns of fields and the device picture.
    auto* identity = new QGridLayout;
    identity->setHorizontalSpacing(8);
    auto addIdentity = [&](int row, int column, const char* caption, const char* name,
                           Qt::Alignment alignment) {
        QLineEdit* field = makeReadOnlyField(this, QString::fromLatin1(name), alignment);
        field->setFixedWidth(kIdentityFieldWidth);
        addLabelled(identity, row, column, QString::fromLatin1(caption), field);
        return field;
    };
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    Fmanu = addIdentity(0, 0, "Manufacturer", "Fmanu", centred);
    Fmodel = addIdentity(1, 0, "Model", "Fmodel", left);
    Fdevice = addIdentity(2, 0, "Device", "Fdevice", left);
    Ffeatures = addIdentity(3, 0, "Features", "Ffeatures", left);
    Fcountry = addIdentity(0, 2, "Country", "Fcountry", centred);
    Fversion = addIdentity(1, 2, "Version", "Fversion", centred);
    Fleastcoin = addIdentity(2, 2, "Least Coin", "Fleastcoin", centred);
    identity->setColumnMinimumWidth(2, 70);

    ImgQuarn = makePicture(this, "ImgQuarn", "changer", kPictureSize);
    ImgGWerr = makePicture(this, "ImgGWerr", "changer_error", kPictureSize);
    ImgGWunknown = makePicture(this, "ImgGWunknown", "changer_unknown", kPictureSize);
    ImgQuarn->hide();
    auto* pictures = new QGridLayout;
    for (QLabel* picture : {ImgQuarn, ImgGWerr, ImgGWunknown})
        pictures->addWidget(picture, 0, 0);

    auto* top = new QHBoxLayout;
    top->addLayout(identity);
    top->addStretch(1);
    top->addLayout(pictures);

    // Coin table.
    auto* coins = new QGroupBox(this);
    coins->setObjectName("coinTable");
    auto* table = new QVBoxLayout(coins);
    auto* grid = new CoinGrid(coins);
    Fval = grid->addReadOnlyRow("Coin", "Fval");
    Ftube = grid->addReadOnlyRow("Number", "Ftube");
    Funlock = grid->addCheckRow("unlock", "Funlock");
    for (int i = 0; i < CoinGrid::Types; ++i) {
        Fval[size_t(i)]->setFixedWidth(kCoinFieldWidth);
        Ftube[size_t(i)]->setFixedWidth(kCoinFieldWidth);
    }
    table->addWidget(grid);

    // Total, polling and buttons.
    Ftotal = makeReadOnlyField(this, "Ftotal", Qt::AlignRight | Qt::AlignVCenter);
    setFieldColour(Ftotal, FieldColour::White);
    Ftotal->setFixedWidth(kIdentityFieldWidth);
    auto* totalLabel = new QLabel("total", this);

    auto* pollLabel = new QLabel("&Poll", this);
    Fdopoll = new QCheckBox("&P", this);
    Fdopoll->setObjectName("Fdopoll");
    pollLabel->setBuddy(Fdopoll);
    animation = new PollAnimation(this, PollAnimation::Kind::Coin, kCoinSize);
    for (int i = 0; i < PollAnimation::Frames; ++i)
        Imgcn[size_t(i)] = animation->frame(i);

    auto makeButton = [&](const char* name, const char* caption) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    Freset = makeButton("Freset", "Rese&t");
    Fgetcurr = makeButton("Fgetcurr", "&Read");
    Fsetcurr = makeButton("Fsetcurr", "&Set");
    CloseCHGForm = makeButton("CloseCHGForm", "&Close");
    CloseCHGForm->setDefault(true);
    for (QPushButton* button : {Freset, Fgetcurr, Fsetcurr})
        button->setEnabled(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(totalLabel);
    bottom->addWidget(Ftotal);
    bottom->addSpacing(24);
    bottom->addWidget(pollLabel);
    bottom->addWidget(Fdopoll);
    bottom->addWidget(animation);
    bottom->addStretch(1);
    for (QPushButton* button : {Freset, Fgetcurr, Fsetcurr, CloseCHGForm})
        bottom->addWidget(button);

    status =
        new TStatusPanels(this, {200, Qt::AlignLeft}, {60, Qt::AlignRight}, {50, Qt::AlignLeft});

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 8);
    body->addLayout(top);
    body->addWidget(coins);
    body->addLayout(bottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addLayout(body);
    layout->addWidget(status);

    connect(Freset, &QPushButton::clicked, this, &TFormCHG::FresetClick);
    connect(Fgetcurr, &QPushButton::clicked, this, &TFormCHG::FgetcurrClick);
    connect(Fsetcurr, &QPushButton::clicked, this, &TFormCHG::FsetcurrClick);
    connect(CloseCHGForm, &QPushButton::clicked, this, &TFormCHG::CloseCHGFormClick);
    // Toggled, not clicked: unchecking from code runs the handler too.
    connect(Fdopoll, &QCheckBox::toggled, this, &TFormCHG::FdopollClick);
}
