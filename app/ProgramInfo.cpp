/*
 * Builds the program's info dialog: a column of texts beside a grid of device pictures, with an OK
 * button below. Two helpers make the labels with fixed widths or sizes, the constructor nests them
 * in layouts, and the dialog takes its own size from the result. The main window runs it with
 * exec, which returns once the button or the title bar closes it.
 */
#include "app/ProgramInfo.h"

#include "resources/Pictures.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Stays null until a dialog is created and assigned; the main window's Info handler checks for
// that.
TFormInfo* FormInfo = nullptr;

namespace {

QLabel* textLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(18);
    label->setFont(font);
    label->setWordWrap(true);
    // The same width as the banner above, so text and picture line up. With word wrap on, longer
    // text grows downwards and not sideways.
    label->setFixedWidth(300);
    return label;
}

QLabel* pictureLabel(const QString& name, const QString& picture, const QSize& size,
                     QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(loadPicture(picture, size));
    // Fixed to the requested size, so the layout does not depend on the pixmap that was loaded.
    label->setFixedSize(size);
    return label;
}

} // namespace

TFormInfo::TFormInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("FormInfo");
    setWindowTitle(" MDB Tester Info");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);

    Image1 = pictureLabel("Image1", "banner", QSize(300, 68), this);
    Label2 = textLabel("Label2", "velt Automatentechnik GmbH\nLindenhofweg 14\nD-38524 Sassenburg",
                       this);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Label3 = textLabel("Label3", "Test Application for Ravlok32.dll", this);
    Label4 = textLabel("Label4", "Version 1.10.0 35/98", this);

    Image3 = pictureLabel("Image3", "coinvalidator_x", QSize(90, 105), this);
    Image2 = pictureLabel("Image2", "billvalidator", QSize(90, 84), this);
    Image4 = pictureLabel("Image4", "changer", QSize(110, 195), this);

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    // Lets the Enter key press the button.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TFormInfo::Button1Click);

    auto* text = new QVBoxLayout;
    text->addWidget(Image1);
    text->addSpacing(8);
    text->addWidget(Label2);
    text->addSpacing(6);
    text->addWidget(Bevel1);
    text->addSpacing(6);
    text->addWidget(Label3);
    text->addWidget(Label4);
    // Takes up spare height, so the texts stay at the top when the pictures are taller.
    text->addStretch(1);

    auto* pictures = new QGridLayout;
    pictures->addWidget(Image3, 0, 0, Qt::AlignCenter);
    pictures->addWidget(Image2, 1, 0, Qt::AlignCenter);
    // Spans both rows of the second column: 195 pixels high beside the other two, which are 105 +
    // 84 = 189 together.
    pictures->addWidget(Image4, 0, 1, 2, 1, Qt::AlignCenter);

    auto* top = new QHBoxLayout;
    top->addLayout(text);
    top->addSpacing(12);
    top->addLayout(pictures);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Holds the dialog at its layout's size hint, so the user cannot resize it and it follows a
    // change of its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormInfo::Button1Click() {
    // Ends exec and hides the dialog without deleting it, so the same object can be shown again.
    accept();
}
