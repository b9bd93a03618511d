/*
 * Supplies the common frame and life cycle of a window for one bus device. The constructor builds
 * the controls from the kind description and connects them; a showing then runs FormShow, and
 * closing winds up the polling before it closes the device. Result codes pass through
 * pollTickReached or goneBy, and a code that means the device is not open puts the window into the
 * gone state kept in m_gone. Reopen ends that state and runs FormShow again. Busy phases are
 * framed by ButtonsOff and ButtonsOn.
 */
#include "widgets/DeviceWindow.h"

#include "Ravlok32.h"
#include "bus/BusEvents.h"
#include "bus/BusState.h"
#include "platform/PollTimer.h"
#include "resources/Pictures.h"
#include "settings/BusSettings.h"
#include "widgets/CoinGrid.h"
#include "widgets/Fields.h"
#include "widgets/StatusPanels.h"
#include "widgets/Texts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QPushButton* makeButton(QWidget* parent, const char* objectName, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

} // namespace

DeviceWindow::DeviceWindow(const DeviceWindowKind& kind, DevicePolling polling, QWidget* parent)
    : QWidget(parent, Qt::Window), m_kind(kind) {
    setObjectName(QLatin1String(kind.objectName));
    setWindowTitle(QLatin1String(kind.caption));
    // Must come first: the action list and the poll switch take pointers to controls created
    // there, and setupFixedWindow needs the finished layout.
    buildFrame();
    m_actions = {Freset, Fgetcurr, Fsetcurr, Fdopoll};
    m_poll = PollSwitch(Fdopoll, new PollTimer(this, polling.timerProc), animation, polling.polling,
                        polling.frame);
    setupFixedWindow(this, true);
    // A window left open while the bus closes must not look as if its device still worked.
    connect(&BusEvents::instance(), &BusEvents::closed, this, [this] {
        // A hidden window has nothing on screen to correct. Naming this window as the receiver
        // also ends the connection when it is destroyed.
        if (isVisible())
            showDeviceGone(MDB_ERR_NOT_OPEN);
    });
}

void DeviceWindow::buildFrame() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 8);
    body->setSpacing(10);
    outer->addLayout(body);

    // Identity and the device pictures, which share one spot.
    top = new QHBoxLayout;
    body->addLayout(top);
    identity = new QGridLayout;
    identity->setHorizontalSpacing(6);
    identity->setVerticalSpacing(6);
    top->addLayout(identity, 1);
    const Qt::Alignment centred = Qt::AlignCenter;
    Fmanu = makeReadOnlyField(this, QStringLiteral("Fmanu"), centred);
    Fmodel = makeReadOnlyField(this, QStringLiteral("Fmodel"));
    Fdevice = makeReadOnlyField(this, QStringLiteral("Fdevice"));
    Ffeatures = makeReadOnlyField(this, QStringLiteral("Ffeatures"));
    Fcountry = makeReadOnlyField(this, QStringLiteral("Fcountry"), centred);
    Fversion = makeReadOnlyField(this, QStringLiteral("Fversion"), centred);
    m_pictureSpot = new QWidget(this);
    m_pictureSpot->setFixedSize(m_kind.pictureSize, m_kind.pictureSize);
    auto* pictures = new QStackedLayout(m_pictureSpot);
    // In this mode the layout does not hide all but its current widget, so showPicture decides by
    // visibility alone and can also show no picture.
    pictures->setStackingMode(QStackedLayout::StackAll);
    top->addWidget(m_pictureSpot);

    // The table of the 16 types, headed by their values.
    if (m_kind.tableTitle) {
        // A kind without a title gets no table at all, and Fval is not filled in, so code for such
        // a kind must not use either.
        auto* tableBox = new QGroupBox(QLatin1String(m_kind.tableTitle), this);
        tableBox->setObjectName(QStringLiteral("typeTable"));
        auto* tableLayout = new QVBoxLayout(tableBox);
        table = new CoinGrid(tableBox);
        tableLayout->addWidget(table);
        body->addWidget(tableBox);
        Fval = table->addReadOnlyRow(QStringLiteral("Coin"), QStringLiteral("Fval"));
        for (QLineEdit* field : Fval)
            field->setFixedWidth(66);
    }

    // Polling with its animation, and the buttons.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    body->addLayout(bottom);
    // Added while still empty to hold a place left of the poll label; afterPoll does the same to
    // the right of the animation.
    beforePoll = new QHBoxLayout;
    bottom->addLayout(beforePoll);
    pollLabel = new QLabel(QLatin1String(m_kind.pollLabel), this);
    Fdopoll = new QCheckBox(QStringLiteral("&P"), this);
    Fdopoll->setObjectName(QStringLiteral("Fdopoll"));
    if (m_kind.barePollBox) {
        // Too narrow for its caption; its accelerator works all the same.
        const int indicator =
            Fdopoll->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, Fdopoll);
        // The indicator's width depends on the style, so it is asked for instead of being written
        // as a number.
        Fdopoll->setFixedWidth(indicator + 2);
    }
    if (pollLabel->text().contains(QLatin1Char('&'))) {
        // Alt+P reaches the box through its label, which clicks a button buddy; the box's own
        // mnemonic as well would make the key ambiguous, and it would do nothing.
        Fdopoll->setShortcut(QKeySequence());
    }
    pollLabel->setBuddy(Fdopoll);
    animation = new PollAnimation(this, m_kind.animation, m_kind.animationSize);
    for (int i = 0; i < PollAnimation::Frames; ++i)
        Imgcn[size_t(i)] = animation->frame(i);
    bottom->addWidget(pollLabel);
    bottom->addWidget(Fdopoll);
    bottom->addWidget(animation);
    afterPoll = new QHBoxLayout;
    bottom->addLayout(afterPoll);
    bottom->addStretch(1);
    Freset = makeButton(this, "Freset", "Rese&t");
    Fgetcurr = makeButton(this, "Fgetcurr", "&Read");
    Fsetcurr = makeButton(this, "Fsetcurr", "&Set");
    closeButton = makeButton(this, m_kind.closeButton, "&Close");
    Freopen = makeButton(this, "Freopen", "Re&open");
    // A hidden button takes no room in the layout, so the row closes up until showDeviceGone
    // brings it out.
    Freopen->hide();
    for (QPushButton* button : {Freopen, Freset, Fgetcurr, Fsetcurr, closeButton})
        bottom->addWidget(button);
    // Until the first opening has read the device.
    for (QPushButton* button : {Freset, Fgetcurr, Fsetcurr})
        button->setEnabled(false);

    status =
        new TStatusPanels(this, {200, Qt::AlignLeft}, {60, Qt::AlignRight}, {50, Qt::AlignLeft});
    outer->addWidget(status);

    connect(Freset, &QPushButton::clicked, this, &DeviceWindow::FresetClick);
    connect(Fgetcurr, &QPushButton::clicked, this, &DeviceWindow::FgetcurrClick);
    connect(Fsetcurr, &QPushButton::clicked, this, &DeviceWindow::FsetcurrClick);
    connect(closeButton, &QPushButton::clicked, this, &DeviceWindow::closeButtonClick);
    connect(Freopen, &QPushButton::clicked, this, &DeviceWindow::reopenIfGone);
    // Toggled, not clicked: unticking from code runs the handler too.
    connect(Fdopoll, &QCheckBox::toggled, this, &DeviceWindow::FdopollClick);
}

// The list keeps bare pointers, so the control must live as long as the window may still switch
// its actions.
void DeviceWindow::addActionControl(QWidget* control) {
    m_actions.push_back(control);
}

void DeviceWindow::setActionsEnabled(bool enabled) {
    // The table's boxes and fields, the escrow buttons, the menus and "&Close" are left alone.
    for (QWidget* control : m_actions)
        control->setEnabled(enabled);
}

// Needs a matching ButtonsOn, which puts back the cursor saved here.
void DeviceWindow::ButtonsOff() {
    setActionsEnabled(false);
    m_cursor.saveAndShowBusy();
}

// Enables the whole list, including a control that was already disabled before ButtonsOff, since
// no earlier state is kept.
void DeviceWindow::ButtonsOn() {
    setActionsEnabled(true);
    m_cursor.restore();
}

void DeviceWindow::CleanUp() {
    m_poll.cleanUp();
}

// Reads the interval at the moment the box changes, so a new setting is picked up at the next
// toggle.
void DeviceWindow::FdopollClick() {
    m_poll.follow(BusSettings.PollInterval);
}

// Success is written as ordinary text, while any other code is held in the panel until something
// such as userActs releases it.
void DeviceWindow::reportResult(int32_t code) {
    if (code == 0)
        status->setText(2, ResultText(code));
    else
        status->holdText(2, ResultText(code));
}

void DeviceWindow::userActs() {
    status->releaseHeld();
}

// Takes the result code of a poll. False means the window is gone and the switch is not advanced;
// an error that does not mean this still counts as a tick reached and gives true.
bool DeviceWindow::pollTickReached(int32_t code) {
    // Once gone, only a reopen brings the device back: a new scan's session is not the window's.
    if (m_gone || goneBy(code))
        return false;
    m_poll.advance();
    return true;
}

// Three codes mean that the device is not open; for all others the state is left alone. The
// display changes only on the first of them, so repeated ticks do not rewrite the message or call
// deviceWentAway again.
bool DeviceWindow::goneBy(int32_t code) {
    if (code != MDB_ERR_NOT_OPEN && code != MDB_ERR_DEVICE_NOT_OPEN && code != MDB_ERR_NO_DEVICE)
        return false;
    if (!m_gone)
        showDeviceGone(code);
    return true;
}

// Also called directly when the bus closes, even if the window is gone already; the message then
// changes to the newer reason.
void DeviceWindow::showDeviceGone(int32_t code) {
    // Set before the other steps, so a goneBy call made during them finds the state already
    // changed and does not come back in here.
    m_gone = true;
    animation->hideAll();
    Freopen->show();
    // The caption is placed inside a sentence, hence the lower case and the trimmed blanks.
    const QString device = QString::fromLatin1(m_kind.caption).trimmed().toLower();
    QString why;
    switch (code) {
    case MDB_ERR_NOT_OPEN:
        why = QStringLiteral("The bus was closed: the %1 is no longer open. Open the bus (MDB > "
                             "Open), then press Reopen.")
                  .arg(device);
        break;
    case MDB_ERR_NO_DEVICE:
        why = QStringLiteral("The last scan did not find the %1: check it and its scan address, "
                             "scan again (MDB > Close, Open), then press Reopen.")
                  .arg(device);
        break;
    // Coming from goneBy, this is MDB_ERR_DEVICE_NOT_OPEN, the one of its three codes without a
    // case above.
    default:
        why = QStringLiteral("The bus was opened again since this window opened the %1: press "
                             "Reopen to open it once more.")
                  .arg(device);
        break;
    }
    status->releaseHeld();
    status->setText(0, QStringLiteral("Not open"));
    status->holdText(2, why, TStatusPanels::kUntilReplaced);
    // Called last, when the panels and the Reopen button already show the new state.
    deviceWentAway();
}

void DeviceWindow::reopenIfGone() {
    if (!m_gone)
        return;
    // Cleared before FormShow, because that may find the device missing again and set it; clearing
    // it afterwards would wipe out the new state.
    m_gone = false;
    Freopen->hide();
    status->releaseHeld();
    status->setText(0, QString());
    FormShow();
}

QString DeviceWindow::manufacturerCode() const {
    const TMDBDevice& entry = MDBDeviceTable[m_kind.address];
    // The field's size is passed as the limit, since a code that fills it completely has no NUL to
    // stop at.
    return CharsText(entry.ManufacturerCode, int(sizeof entry.ManufacturerCode));
}

// The label belongs to the picture spot and starts hidden; the returned pointer is what
// showPicture takes to select it.
QLabel* DeviceWindow::addPicture(const char* objectName, const char* picture) {
    const QSize size(m_kind.pictureSize, m_kind.pictureSize);
    auto* label = new QLabel(m_pictureSpot);
    label->setObjectName(QLatin1String(objectName));
    label->setFixedSize(size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(loadPicture(QLatin1String(picture), size));
    m_pictureSpot->layout()->addWidget(label);
    label->hide(); // the stacked layout shows what it is given
    m_pictures.push_back(label);
    return label;
}

// A null pointer matches no label, so it hides all pictures.
void DeviceWindow::showPicture(QLabel* picture) {
    for (QLabel* p : m_pictures)
        p->setVisible(p == picture);
}

// The poll switch is wound up while the device is still open, and the signal goes out only after
// the close call has returned.
void DeviceWindow::closingSteps() {
    CleanUp();
    m_kind.closeDevice(); // its result is not examined
    emit closed();
}

// Both conditions read the same setting, so the cursor is restored exactly when it was saved.
void DeviceWindow::FormClose() {
    if (m_kind.busyWhileClosing)
        ButtonsOff();
    closingSteps();
    if (m_kind.busyWhileClosing)
        ButtonsOn();
}

// close() leads through closeEvent to FormClose, so on this path closingSteps can run a second
// time. Whatever is added there, and whatever listens to closed, must bear being repeated.
void DeviceWindow::closeButtonClick() {
    closingSteps();
    close();
}

void DeviceWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow runs for each showing that begin accepts, not just for the first.
    if (m_showing.begin(this, event))
        FormShow();
}

void DeviceWindow::closeEvent(QCloseEvent* event) {
    FormClose();
    // Accepted without a condition, so no result from the device can keep the window open.
    event->accept();
}

void DeviceWindow::keyPressEvent(QKeyEvent* event) {
    // Enter gets this treatment only while Close is the default button. Keys that press nothing go
    // on to the base class.
    if (closeButton->isDefault() && pressDefaultButton(this, event, closeButton))
        return;
    QWidget::keyPressEvent(event);
}
