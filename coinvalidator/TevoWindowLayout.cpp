// The controls that only the coin validator window has, and where they sit.
#include "coinvalidator/HandleTevo.h"

#include "widgets/CoinGrid.h"
#include "widgets/Fields.h"
#include "widgets/LabelledField.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Builds the coin validator window on top of the shared device window. The constant below gives
// the base class its captions, bus address and closing call, and the base creates the frame with
// the identity grid, the coin table and the common buttons. The constructor then fills that frame
// with the validator's own fields, pictures and table rows, and stores the pointers that the
// handlers later read and write.
const DeviceWindowKind kCoinValidator{
    .objectName = "FormTevo",
    .caption = " Coin Validator",
    .address = 15,
    .closeButton = "CloseTevoForm",
    .tableTitle = "Coins",
    .animation = PollAnimation::Kind::Coin,
    .animationSize = 24,
    .pollLabel = "&Poll",
    .barePollBox = true, // the label says Poll; a caption "P" beside the box would repeat it
    .pictureSize = 132,
    .closeDevice = CloseTevo,
    .busyWhileClosing = false,
};

// Unlike the read-only fields, this one takes focus by Tab and click and is white. The parent owns
// it. ReadTevoCurrent later parses the typed text, and nothing here limits what can be typed.
QLineEdit* makeEditableField(QWidget* parent, const char* objectName) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setAlignment(Qt::AlignCenter);
    field->setFocusPolicy(Qt::StrongFocus);
    setFieldColour(field, FieldColour::White);
    return field;
}

} // namespace

TFormTevo::TFormTevo(QWidget* parent)
    : DeviceWindow(kCoinValidator,
                   {HandleTevo::TevoPolling, HandleTevo::PollFrame, HandleTevo::TevoTimerProc},
                   parent) {
    // A second name for the base's button, not a new one. It must be set before the focus loop
    // below uses it.
    CloseTevoForm = closeButton;

    Fcustomer = makeReadOnlyField(this, QStringLiteral("Fcustomer"));
    Ftubes = makeReadOnlyField(this, QStringLiteral("Ftubes"), Qt::AlignCenter);
    Fcashbox = makeEditableField(this, "Fcashbox");
    addLabelled(identity, 0, 0, QStringLiteral("Manufacturer"), Fmanu);
    addLabelled(identity, 0, 2, QStringLiteral("Model"), Fmodel);
    addLabelled(identity, 1, 0, QStringLiteral("Country"), Fcountry);
    addLabelled(identity, 1, 2, QStringLiteral("Device"), Fdevice);
    addLabelled(identity, 2, 0, QStringLiteral("Version"), Fversion);
    addLabelled(identity, 2, 2, QStringLiteral("Features"), Ffeatures);
    addLabelled(identity, 3, 0, QStringLiteral("Slots"), Ftubes);
    // This label is the only one kept, because FormCreate has to show it together with its field.
    LabelCustomer = addLabelled(identity, 3, 2, QStringLiteral("Customer"), Fcustomer);
    LabelCustomer->setObjectName(QStringLiteral("LabelCustomer"));
    addLabelled(identity, 4, 0, QStringLiteral("Cashbox"), Fcashbox);
    for (QLineEdit* narrow : {Fmanu, Fcountry, Fversion, Ftubes, Fcashbox})
        narrow->setFixedWidth(70);
    for (QLineEdit* wide : {Fmodel, Fdevice, Ffeatures, Fcustomer})
        wide->setFixedWidth(150);
    // Rows 0 to 4 are filled, so the empty row 5 takes the spare height and the fields stay
    // together at the top.
    identity->setRowStretch(5, 1);
    // The form carries them hidden; creation shows them.
    LabelCustomer->hide();
    Fcustomer->hide();
    // sizePolicy() returns a copy, so the changed policy has to be set back. With it, the grid
    // keeps the field's place while it is hidden.
    QSizePolicy keepPlace = Fcustomer->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    Fcustomer->setSizePolicy(keepPlace);

    // ShowTevo picks one of these: manufacturer ZUL gets ImgPellix whatever the device text,
    // otherwise a leading 7, 8 or 9 selects X, Y or Z.
    ImgTevoX = addPicture("ImgTevoX", "coinvalidator_x");
    ImgTevoY = addPicture("ImgTevoY", "coinvalidator_y");
    ImgTevoZ = addPicture("ImgTevoZ", "coinvalidator_z");
    ImgPellix = addPicture("ImgPellix", "coinvalidator_z2");
    ImgTevounknown = addPicture("ImgTevounknown", "coinvalidator_unknown");
    ImgTevoerr = addPicture("ImgTevoerr", "coinvalidator_error");

    // Accepts every coin type at once; kept for service use, never shown.
    Funlockall = new QPushButton(QStringLiteral("Unlock"), this);
    Funlockall->setObjectName(QStringLiteral("Funlockall"));
    Funlockall->hide();
    addActionControl(Funlockall);
    // The handler ticks all the unlock boxes and then sends the whole record, so unsent slot and
    // cashbox edits go out too.
    connect(Funlockall, &QPushButton::clicked, this, &TFormTevo::FunlockallClick);

    // Index n in each row is coin type n, the same index as in the arrays of TevoCurrent.
    Fslt = table->addEditableRow(QStringLiteral("Slot"), QStringLiteral("Fslt"));
    Funlock = table->addCheckRow(QStringLiteral("unlock"), QStringLiteral("Funlock"), true);
    Ficb = table->addCheckRow(QStringLiteral("in Cashbox"), QStringLiteral("Ficb"));
    for (int n = 0; n < 16; ++n) {
        // Pads to two digits, so 3 gives "03" and 12 stays "12".
        const QString number = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        Fslt[n]->setFixedWidth(66);
        Funlock[n]->setFocusPolicy(Qt::NoFocus);
        Ficb[n]->setFocusPolicy(Qt::NoFocus);
        Funlock[n]->setToolTip(QStringLiteral("Accept coin type ") + number);
        Ficb[n]->setToolTip(QStringLiteral("Route coin type ") + number +
                            QStringLiteral(" to the cashbox"));
    }

    // Buttons and the poll box take no keyboard focus from the fields; "&Set" is the one button
    // in the tab order. Their accelerators still work.
    Fdopoll->setToolTip(QStringLiteral("Poll the coin validator"));
    // The casts give the list one element type, which the loop needs to deduce it from different
    // widget classes.
    for (QWidget* control : {static_cast<QWidget*>(Fdopoll), static_cast<QWidget*>(Freset),
                             static_cast<QWidget*>(Fgetcurr), static_cast<QWidget*>(Funlockall),
                             static_cast<QWidget*>(CloseTevoForm)})
        control->setFocusPolicy(Qt::NoFocus);

    // Comes last because it shows the customer label and field, which must exist by then, and so
    // undoes the hiding above.
    FormCreate();
}
