// The controls that only the change giver window has, and where they sit.
#include "changer/HandleCHG.h"
#include "changer/HandleCHG_vars.h"

#include "widgets/CoinGrid.h"
#include "widgets/Fields.h"
#include "widgets/LabelledField.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {
// Describes this window to the shared DeviceWindow frame, which gets it in the constructor call
// below. The designated initialisers must follow the order in which the struct declares its
// members. CloseCHG is named without being called: the frame receives the function itself.
const DeviceWindowKind kChanger{
    .objectName = "FormCHG",
    .caption = " Change Giver",
    .address = 1,
    .closeButton = "CloseCHGForm",
    .tableTitle = "",
    .animation = PollAnimation::Kind::Coin,
    .animationSize = 22,
    .pollLabel = "&Poll",
    .barePollBox = true, // the label says Poll; a caption "P" beside the box would repeat it
    .pictureSize = 96,
    .closeDevice = CloseCHG,
    .busyWhileClosing = true,
};
constexpr int kIdentityFieldWidth = 120;
} // namespace

// The base constructor runs first and supplies the close button, identity grid, coin table and
// layout used below. PollFrame gets its starting 0 only after the base constructor has finished,
// so that constructor must not depend on its value.
TFormCHG::TFormCHG(QWidget* parent)
    : DeviceWindow(kChanger, {CHGPolling, PollFrame, CHGTimerProc}, parent) {
    // A second name for the frame's own button, not a new control.
    CloseCHGForm = closeButton;
    CloseCHGForm->setDefault(true);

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
    // A plain widget has no place of its own for a menu bar; given to the layout, the bar sits
    // above the contents. This needs the layout to be installed already.
    layout()->setMenuBar(menuBar);

    // Identity: two columns of fields.
    Fleastcoin = makeReadOnlyField(this, "Fleastcoin", Qt::AlignCenter);
    addLabelled(identity, 0, 0, "Manufacturer", Fmanu);
    addLabelled(identity, 1, 0, "Model", Fmodel);
    addLabelled(identity, 2, 0, "Device", Fdevice);
    addLabelled(identity, 3, 0, "Features", Ffeatures);
    addLabelled(identity, 0, 2, "Country", Fcountry);
    addLabelled(identity, 1, 2, "Version", Fversion);
    addLabelled(identity, 2, 2, "Least Coin", Fleastcoin);
    for (QLineEdit* field : {Fmanu, Fmodel, Fdevice, Ffeatures, Fcountry, Fversion, Fleastcoin})
        field->setFixedWidth(kIdentityFieldWidth);

    // ShowCHG picks among these three: the first for the changer whose display can be written to,
    // the error picture after a failed read, the last for other makes.
    ImgQuarn = addPicture("ImgQuarn", "changer");
    ImgGWerr = addPicture("ImgGWerr", "changer_error");
    ImgGWunknown = addPicture("ImgGWunknown", "changer_unknown");

    // In both arrays index i is coin type i, matching CHGInfo and CHGTubes. ReadCHGUnlock turns
    // each ticked box into Enable[i] = -1.
    Ftube = table->addReadOnlyRow("Number", "Ftube");
    Funlock = table->addCheckRow("unlock", "Funlock");
    for (QLineEdit* field : Ftube)
        field->setFixedWidth(66);

    // ShowCHGTubes fills this with the sum of count times coin value: 10 coins of value 50 and 4
    // of value 200 give 500 + 800 = 1300, formatted with CHGInfo.Decimals.
    Ftotal = makeReadOnlyField(this, "Ftotal", Qt::AlignRight | Qt::AlignVCenter);
    setFieldColour(Ftotal, FieldColour::White);
    Ftotal->setFixedWidth(kIdentityFieldWidth);
    beforePoll->addWidget(new QLabel("total", this));
    beforePoll->addWidget(Ftotal);
    beforePoll->addSpacing(24);
}
