/*
 * Sends one line of text with attributes and a column to the changer's display. FwriteClick
 * gathers the check boxes into a bit mask, reads the X field, turns the message into a fixed
 * NUL-terminated buffer and passes all of it to SetCHGDisplay. The window stays open afterwards,
 * so the same text can be changed and sent again.
 */
#include "changer/HandleCHGDisplay.h"

#include "Ravlok32.h"
#include "widgets/Fields.h"
#include "widgets/FormBehaviour.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>

TFormGWDisplay* FormGWDisplay = nullptr;

// The text is cut before the conversion and the byte count is limited once more after it, so the
// terminator has a place in the array. A message of 300 characters yields 255 bytes with the NUL
// at index 255; "ABC" yields three bytes with the NUL at index 3.
CHGDisplayBuffer MakeCHGDisplayBuffer(const QString& message) {
    CHGDisplayBuffer buffer{};
    const QByteArray bytes = message.left(int(buffer.size()) - 1).toLatin1();
    const auto n = std::min<qsizetype>(bytes.size(), qsizetype(buffer.size()) - 1);
    std::copy_n(bytes.constData(), n, buffer.begin());
    buffer[size_t(n)] = '\0';
    return buffer;
}

namespace {
// The rulers number the message's character columns 8, 16, 24 and 32, read downwards.
const char* const kRulerTens = "               1       2       3";
// The spaces are part of the scale, so both strings must keep their digits in the same places.
// Column 16 has fifteen characters before it and reads 1 above 6; column 8 has a digit in this
// string only.
const char* const kRulerOnes = "       8       6       4       2";
} // namespace

TFormGWDisplay::TFormGWDisplay(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormGWDisplay");
    setWindowTitle(" Write to Display");

    // The rulers and the message field share this fixed-width font; with a proportional one the
    // column numbers would drift away from the characters.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    Fmsg = new QLineEdit(this);
    Fmsg->setObjectName("Fmsg");
    Fmsg->setFont(fixed);
    // Wide enough for the 32 columns the rulers number, and a few more.
    Fmsg->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(40, 'M')));

    // Fmsg must already exist with its font, since the lambda takes style and margins from it.
    auto makeRuler = [&](const char* name, const char* text) {
        auto* ruler = new QLabel(QString::fromLatin1(text), this);
        ruler->setObjectName(name);
        ruler->setFont(fixed);
        // Plain text keeps the runs of spaces that put the digits in place; rich text would
        // collapse them.
        ruler->setTextFormat(Qt::PlainText);
        // Line the digits up with the characters of the message field, whose text starts
        // after its frame and its own small margin.
        QStyleOptionFrame option;
        option.initFrom(Fmsg);
        const int frame = Fmsg->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, Fmsg);
        // With a frame of 1 pixel and no left text margin, the indent is 1 + 2 + 0 = 3 pixels. A
        // change to the field's margins after this point would not move the rulers.
        ruler->setIndent(frame + 2 + Fmsg->textMargins().left());
        return ruler;
    };
    Label10 = makeRuler("Label10", kRulerTens);
    Label9 = makeRuler("Label9", kRulerOnes);

    auto* message = new QWidget(this);
    auto* messageLayout = new QVBoxLayout(message);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    // No spacing between the rows, so the two digits of a column number read as one and sit right
    // above the field.
    messageLayout->setSpacing(0);
    auto* messageLabel = new QLabel("Message", message);
    messageLabel->setBuddy(Fmsg);
    messageLayout->addWidget(messageLabel);
    messageLayout->addSpacing(4);
    messageLayout->addWidget(Label10);
    messageLayout->addWidget(Label9);
    messageLayout->addWidget(Fmsg);

    auto* attributes = new QGroupBox("Attributes", this);
    Fclear = new QCheckBox("clear", attributes);
    Fclear->setObjectName("Fclear");
    Fscroll = new QCheckBox("scroll", attributes);
    Fscroll->setObjectName("Fscroll");
    Fblink = new QCheckBox("flash", attributes);
    Fblink->setObjectName("Fblink");
    auto* attributesLayout = new QVBoxLayout(attributes);
    attributesLayout->addWidget(Fclear);
    attributesLayout->addWidget(Fscroll);
    attributesLayout->addWidget(Fblink);

    auto* position = new QGroupBox("Position", this);
    Fxpos = new QLineEdit("1", position);
    Fxpos->setObjectName("Fxpos");
    Fypos = new QLineEdit(position);
    Fypos->setObjectName("Fypos");
    // Y cannot be typed: FwriteClick does not read this field and passes 0 in its place.
    Fypos->setEnabled(false);
    setFieldColour(Fypos, FieldColour::Silver);
    for (QLineEdit* field : {Fxpos, Fypos}) {
        field->setFixedWidth(48);
        field->setAlignment(Qt::AlignCenter);
    }
    auto* positionLayout = new QGridLayout(position);
    auto* xLabel = new QLabel("X", position);
    xLabel->setBuddy(Fxpos);
    positionLayout->addWidget(xLabel, 0, 0);
    positionLayout->addWidget(Fxpos, 0, 1);
    positionLayout->addWidget(new QLabel("Y", position), 1, 0);
    positionLayout->addWidget(Fypos, 1, 1);
    positionLayout->setRowStretch(2, 1);

    Fwrite = new QPushButton("&Write", this);
    Fwrite->setObjectName("Fwrite");
    Fcancel = new QPushButton("&Close", this);
    Fcancel->setObjectName("Fcancel");
    // Enter in the message field therefore closes the window; sending takes the Write button.
    Fcancel->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Fwrite);
    buttons->addWidget(Fcancel);
    buttons->addStretch(1);

    auto* lower = new QHBoxLayout;
    lower->addWidget(attributes);
    lower->addWidget(position);
    lower->addStretch(1);
    lower->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(lower);

    connect(Fwrite, &QPushButton::clicked, this, &TFormGWDisplay::FwriteClick);
    connect(Fcancel, &QPushButton::clicked, this, &TFormGWDisplay::FcancelClick);

    setupFixedWindow(this, false);
}

void TFormGWDisplay::HandleMessage(int message, bool& handled) {
    // No message is meant for this dialog.
    (void)message;
    (void)handled;
}

void TFormGWDisplay::FwriteClick() {
    // The boxes are independent and their bits add up: clear and flash together give 0x80 | 0x02 =
    // 0x82, and no box at all gives 0.
    int attributes = 0;
    if (Fclear->isChecked())
        attributes |= AttrClear;
    if (Fscroll->isChecked())
        attributes |= AttrScroll;
    if (Fblink->isChecked())
        attributes |= AttrFlash;
    bool ok = false;
    // Text that is not a whole number, an empty field included, is sent as column 1. The field
    // itself is not corrected and goes on showing what was typed.
    int x = Fxpos->text().trimmed().toInt(&ok);
    if (!ok)
        x = 1;
    const CHGDisplayBuffer buffer = MakeCHGDisplayBuffer(Fmsg->text());
    SetCHGDisplay(attributes, x, 0, buffer.data());
}

void TFormGWDisplay::FcancelClick() {
    close();
}

void TFormGWDisplay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The result of begin is not needed, because nothing is reset here: message, attributes and
    // position stay as they were. The focus goes to the message on each showing.
    m_showing.begin(this, event);
    Fmsg->setFocus();
}

void TFormGWDisplay::keyPressEvent(QKeyEvent* event) {
    if (!pressDefaultButton(this, event, Fcancel))
        QWidget::keyPressEvent(event);
}
