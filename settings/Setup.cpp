/*
 * Builds the setup dialog and carries values between its controls and BusSettings. Each showing
 * that the program asks for reloads the controls, so edits dropped by Cancel do not come back. OK
 * copies the controls to memory, then calls onSaveEnabled and closes. m_shownPoll ties the two
 * directions together: OK compares the poll text with it to tell an edit from a value the field
 * could not show in full.
 */
#include "settings/Setup.h"

#include "resources/Pictures.h"
#include "settings/BusSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <optional>
#include <utility>

TFormSetup* FormSetup = nullptr;

namespace {

// The poll text as a decimal number: blanks before or after the digits are fine, blanks between
// them make it no number.
std::optional<int32_t> pollValue(const QString& text) {
    QString digits = text;
    while (digits.endsWith(' '))
        digits.chop(1);
    while (digits.startsWith(' '))
        digits.remove(0, 1);
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // toInt clears ok when the digits do not fit an int, so an overlong number counts as no
    // number.
    bool ok = false;
    const int32_t value = digits.toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Returns the widget with its own type, so creating, naming and assigning it fit in one
// expression.
template <class T> T* named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace

TFormSetup::TFormSetup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("FormSetup");
    setWindowTitle(" MDB Setup");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);

    Label1 = named(new QLabel("COM Port", this), "Label1");
    FComPort = named(new QComboBox(this), "FComPort");
    // The order matters: index 0 stands for port 1, and FormShow and SetupOKClick convert by one.
    FComPort->addItems({"COM1", "COM2", "COM3", "COM4"});
    FComPort->setEditable(false);

    Label3 = named(new QLabel("Polling", this), "Label3");
    FPollRate = named(new QLineEdit(this), "FPollRate");
    FPollRate->setInputMask("0000; "); // up to four optional digits, blank as place-holder
    FPollRate->setMaxLength(4);
    FPollRate->setFixedWidth(FPollRate->fontMetrics().horizontalAdvance("00000") + 12);
    Label4 = named(new QLabel("msec", this), "Label4");

    Label2 = named(new QLabel("Show Debug Window on Start", this), "Label2");
    Label2->setWordWrap(true);
    Label2->setFixedWidth(Label2->fontMetrics().horizontalAdvance("Show Debug Window") + 8);
    Fdebug = named(new QCheckBox(this), "Fdebug");

    Image1 = named(new QLabel(this), "Image1");
    Image1->setPixmap(loadPicture("connector", QSize(96, 96)));

    auto* edits = new QGridLayout;
    edits->addWidget(Label1, 0, 0);
    edits->addWidget(FComPort, 0, 1, 1, 2);
    edits->addWidget(Label3, 1, 0);
    edits->addWidget(FPollRate, 1, 1);
    edits->addWidget(Label4, 1, 2);
    edits->addWidget(Label2, 2, 0);
    edits->addWidget(Fdebug, 2, 1);
    edits->setColumnStretch(3, 1);

    auto* top = new QHBoxLayout;
    top->addLayout(edits);
    top->addWidget(Image1, 0, Qt::AlignRight | Qt::AlignVCenter);

    Label5 = named(new QLabel("Scan Address", this), "Label5");
    auto* scan = new QGridLayout;
    scan->setHorizontalSpacing(10);
    scan->setVerticalSpacing(2);
    // Each group of eight takes two grid rows, labels above boxes: n = 10 gives row 2, column 2,
    // with its box in row 3.
    for (int n = 0; n < 16; ++n) {
        const int row = n / 8 * 2;
        const int column = n % 8;
        ScanLabels[n] = named(new QLabel(twoDigits(n), this), QStringLiteral("Label%1").arg(n + 6));
        ScanLabels[n]->setAlignment(Qt::AlignCenter);
        FScan[n] = named(new QCheckBox(this), "FScan" + twoDigits(n));
        scan->addWidget(ScanLabels[n], row, column, Qt::AlignHCenter);
        scan->addWidget(FScan[n], row + 1, column, Qt::AlignHCenter);
    }
    FScan[0]->setEnabled(false); // address 0 is not the user's to change
    // What the program finds where: the bus address is the MDB address divided by 8.
    const std::pair<int, const char*> kKnown[] = {
        {1, "Change giver (MDB 0x08)"},
        {2, "Cashless reader 1 (MDB 0x10): \"Cashless Reader\" in MDB Devices"},
        {6, "Bill validator (MDB 0x30)"},
        {12, "Cashless reader 2 (MDB 0x60): \"Cashless Reader 2\" in MDB Devices"},
        {15, "Coin validator (MDB 0x78)"},
    };
    for (const auto& [n, text] : kKnown) {
        FScan[n]->setToolTip(QString::fromLatin1(text));
        ScanLabels[n]->setToolTip(QString::fromLatin1(text));
    }

    SetupOK = named(new QPushButton("&OK", this), "SetupOK");
    // Without this, OK would take over the Enter key while it has the focus. As it is, Enter
    // presses Cancel, the default button.
    SetupOK->setAutoDefault(false);
    SetupCancel = named(new QPushButton("&Cancel", this), "SetupCancel");
    SetupCancel->setDefault(true);
    connect(SetupOK, &QPushButton::clicked, this, &TFormSetup::SetupOKClick);
    connect(SetupCancel, &QPushButton::clicked, this, &TFormSetup::SetupCancelClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SetupOK);
    buttons->addWidget(SetupCancel);

    // Only this layout is set on the dialog. The nested ones pass into its ownership as they are
    // added.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(Label5);
    layout->addLayout(scan);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Ties the dialog to its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormSetup::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns. Reloading then would wipe out edits in progress.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFormSetup::FormShow() {
    const TBusSettings& s = BusSettings;
    FPollRate->setText(QString::number(s.PollInterval));
    // Read back from the field, not from the number, because the mask changes the text: 100 comes
    // back padded with a blank, and 12000 as "1200".
    m_shownPoll = FPollRate->displayText();
    // A port outside 1 to 4 has no entry, and index -1 shows an empty selection.
    FComPort->setCurrentIndex(s.ComPort >= 1 && s.ComPort <= 4 ? s.ComPort - 1 : -1);
    Fdebug->setChecked(s.DebugWin);
    for (int n = 0; n < 16; ++n)
        FScan[n]->setChecked(s.ScanVec[n]);
}

void TFormSetup::SetupOKClick() {
    TBusSettings& s = BusSettings;
    s.ComPort = FComPort->currentIndex() + 1;
    // An interval the four places cannot show (over 9999, negative) is shown cut short; as long
    // as the user leaves the field alone, the interval in memory stays as it is.
    const QString pollText = FPollRate->displayText();
    // Three outcomes: a changed number is stored, an unchanged one leaves memory alone, and text
    // that is no number is replaced by the interval in memory while OK still goes through.
    if (const auto poll = pollValue(pollText); poll && pollText != m_shownPoll)
        s.PollInterval = *poll;
    else if (!poll)
        FPollRate->setText(QString::number(s.PollInterval));
    s.DebugWin = Fdebug->isChecked();
    // Entries 16 to 31 have no box and keep their values.
    for (int n = 0; n < 16; ++n)
        s.ScanVec[n] = FScan[n]->isChecked();
    // Called after all fields are stored, so the callback finds the new settings. It may be left
    // unset.
    if (onSaveEnabled)
        onSaveEnabled();
    accept();
}

void TFormSetup::SetupCancelClick() {
    reject();
}
