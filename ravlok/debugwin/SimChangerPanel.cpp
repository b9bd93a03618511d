// The simulator's change giver (0x08) in the debug window: coins in, the escrow lever, paying out
// by hand, tubes filled, emptied or faulty, slugs, returned coins, fault codes, silence, and what
// its display shows.
#include "debugwin/DebugSource.h"
#include "debugwin/SimPanels.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <functional>

namespace ravlok::debugwin {
namespace {

using sim::SimChanger;

// Fixed, as this panel serves a single device; both use() and showState() look the changer up
// here.
constexpr uint8_t kAddress = 0x08;
constexpr int kRefreshMs = 250; // also the pace of scrolling display text

// A combo box row: the text is shown, the code is kept as item data and handed to reportStatus()
// when the button is pressed.
struct StatusChoice {
    const char* text;
    uint8_t code;
};

// Status codes the user can make the changer report once.
const StatusChoice kStatusChoices[] = {
    {"Changer busy", 0x0A},
    {"No credit", 0x03},
    {"Defective tube sensor", 0x04},
    {"Double arrival", 0x05},
    {"Acceptor unplugged", 0x06},
    {"Tube jam", 0x07},
    {"ROM checksum error", 0x08},
    {"Coin routing error", 0x09},
    {"Coin jam", 0x0C},
    {"Possible credited coin removal", 0x0D},
};

// Most buttons are made by addAction() and act on the coin type in m_type at the moment of the
// click. Every action and every timer tick goes through use(), which ends in showState(), so what
// is shown comes from the device and not from what was clicked.
class SimChangerPanel : public QWidget {
public:
    // Lays out the controls, then starts the timer, then shows the state. showState() touches
    // m_type, both check boxes, m_display, m_displayMode and m_state, so it must not run before
    // they are all created.
    SimChangerPanel(DebugSource& source, QWidget* parent) : QWidget(parent), m_source(source) {
        setObjectName("simChanger");
        auto* grid = new QGridLayout(this);

        m_type = new QSpinBox(this);
        m_type->setObjectName("simCoinType");
        m_type->setRange(0, 15);
        m_type->setToolTip("Coin type 0-15; types 0-5 exist, others come back as rejected");
        grid->addWidget(new QLabel("Coin type", this), 0, 0);
        grid->addWidget(m_type, 0, 1);
        // The lambda captures the panel and not a number, so m_type is read on each click rather
        // than once while the panel is being built.
        addAction(grid, 0, 2, "simInsertCoin", "Insert coin",
                  [this](SimChanger& d) { d.insertCoin(m_type->value()); });
        addAction(grid, 0, 3, "simRejectCoin", "Reject coin",
                  [this](SimChanger& d) { d.rejectCoin(m_type->value()); });
        addAction(grid, 1, 0, "simManualDispense", "Dispense by hand",
                  [this](SimChanger& d) { d.dispenseByHand(m_type->value()); });
        m_fault = new QCheckBox("Tube faulty", this);
        m_fault->setObjectName("simTubeFault");
        // One box stands for the fault of whichever type is selected; the type is read when the
        // box is toggled. Selecting another type changes what the box shows, not the tubes.
        connect(m_fault, &QCheckBox::toggled, this, [this](bool on) {
            use([this, on](SimChanger& d) { d.setTubeFault(m_type->value(), on); });
        });
        grid->addWidget(m_fault, 1, 1);
        // The tick in m_fault belongs to the selected type, so it has to be reloaded when the type
        // changes instead of waiting for the next timer tick.
        connect(m_type, &QSpinBox::valueChanged, this, [this] { showState(); });
        addAction(grid, 1, 2, "simSlug", "Slug", [](SimChanger& d) { d.insertSlug(); });
        addAction(grid, 1, 3, "simEscrowLever", "Escrow lever",
                  [](SimChanger& d) { d.pressEscrowLever(); });

        addAction(grid, 2, 0, "simFillTubes", "Fill tubes", [](SimChanger& d) { d.fillTubes(); });
        addAction(grid, 2, 1, "simEmptyTubes", "Empty tubes",
                  [](SimChanger& d) { d.emptyTubes(); });
        m_silent = new QCheckBox("Stop answering", this);
        m_silent->setObjectName("simChangerSilent");
        connect(m_silent, &QCheckBox::toggled, this,
                [this](bool on) { use([on](SimChanger& d) { d.setAnswering(!on); }); });
        grid->addWidget(m_silent, 2, 2, 1, 2);

        m_status = new QComboBox(this);
        m_status->setObjectName("simChangerStatus");
        for (const StatusChoice& c : kStatusChoices)
            m_status->addItem(c.text, c.code);
        grid->addWidget(m_status, 3, 0, 1, 3);
        // The code comes from the item data that was filled from kStatusChoices, so it fits the
        // byte it is cast to.
        addAction(grid, 3, 3, "simChangerReportStatus", "Report", [this](SimChanger& d) {
            d.reportStatus(static_cast<uint8_t>(m_status->currentData().toInt()));
        });

        m_display = new QLineEdit(this);
        m_display->setObjectName("simChangerDisplay");
        m_display->setReadOnly(true);
        // A fixed pitch keeps characters in their columns, so scrolling text moves by whole cells.
        m_display->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_displayMode = new QLabel(this);
        m_displayMode->setObjectName("simChangerDisplayMode");
        grid->addWidget(new QLabel("Display", this), 4, 0);
        grid->addWidget(m_display, 4, 1, 1, 2);
        grid->addWidget(m_displayMode, 4, 3);

        m_state = new QLabel(this);
        m_state->setObjectName("simChangerState");
        m_state->setWordWrap(true);
        grid->addWidget(m_state, 5, 0, 1, 4);

        auto* timer = new QTimer(this);
        // Each tick moves the scrolling text one call further and redraws through use(), so no
        // separate showState() is needed. While the panel is hidden it returns first, so these
        // ticks advance nothing; changing kRefreshMs changes the scrolling speed as well.
        connect(timer, &QTimer::timeout, this, [this] {
            if (!isVisible())
                return;
            use([](SimChanger& d) { d.advanceScroll(); });
        });
        timer->start(kRefreshMs);
        showState();
    }

private:
    // Makes a button owned by the panel and ties it to one action on the changer. The name becomes
    // the objectName by which tests find the button, so it must be unique in the window.
    void addAction(QGridLayout* grid, int row, int column, const char* name, const char* text,
                   std::function<void(SimChanger&)> act) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // act is moved into the closure and lives as long as the connection. A reference to the
        // parameter would dangle once addAction() returns, long before the first click.
        connect(b, &QPushButton::clicked, this, [this, act = std::move(act)] { use(act); });
        grid->addWidget(b, row, column);
    }

    // Runs f on the simulated changer, if the simulated bus is open and has one, then shows it.
    void use(const std::function<void(SimChanger&)>& f) {
        // f is captured by reference, which is sound as long as withSimulator() runs the lambda
        // before it returns. A null lookup simply leaves f uncalled.
        m_source.withSimulator([&f](sim::SimBus& bus) {
            if (auto* d = bus.peripheralAs<SimChanger>(kAddress))
                f(*d);
        });
        showState();
    }

    // Collects everything in locals inside the lambda and touches the widgets afterwards. Without
    // a changer the defaults remain, so the display is emptied and both boxes are unticked.
    void showState() {
        QString state = "no simulated change giver";
        QString line;
        QString mode;
        bool faulty = false;
        bool silent = false;
        // Fixed before the lookup, so the fault tick is for the type that was selected when this
        // refresh began.
        const int type = m_type->value();
        m_source.withSimulator([&](sim::SimBus& bus) {
            auto* d = bus.peripheralAs<SimChanger>(kAddress);
            if (!d)
                return;
            QStringList tubes;
            for (int t = 0; t < SimChanger::kTypes; ++t) {
                // Gives "type: count/capacity", such as "2: 12/60". A fault takes precedence over
                // full, so a tube that is both reads "2: 60/60 faulty".
                QString tube =
                    QString("%1: %2/%3").arg(t).arg(d->tubeCount(t)).arg(d->tubeCapacity(t));
                if (d->tubeFaulty(t))
                    tube += " faulty";
                else if (d->tubeFull(t))
                    tube += " full";
                tubes << tube;
            }
            // The masks are padded to four hex digits, so 0x3F reads 003F. toUpper() is applied to
            // each number by itself to leave the sentence around it in its own case.
            state = QString("Tubes %1; accepts %2, by hand %3%4")
                        .arg(tubes.join(", "))
                        .arg(QString("%1").arg(d->coinEnables(), 4, 16, QChar('0')).toUpper())
                        .arg(QString("%1").arg(d->manualEnables(), 4, 16, QChar('0')).toUpper())
                        .arg(d->busy() ? "; paying out" : "");
            // Latin-1 maps each byte to exactly one character, so the number of columns stays that
            // of the device's line whatever bytes it holds.
            line = QString::fromLatin1(d->displayLine());
            QStringList modes;
            if (d->displayFlashing())
                modes << "flashing";
            if (d->displayScrolling())
                modes << "scrolling";
            mode = modes.join(", ");
            faulty = d->tubeFaulty(type);
            silent = !d->answering();
        });
        m_state->setText(state);
        // setText() drops the selection and moves the cursor even for equal text. Writing on each
        // 250 ms tick would make it impossible to select and copy from a display that stands
        // still.
        if (m_display->text() != line)
            m_display->setText(line);
        m_displayMode->setText(mode);
        // Follow the device without sending the change back to it.
        for (auto [box, on] : {std::pair{m_fault, faulty}, std::pair{m_silent, silent}}) {
            // Made anew for each box and released at the end of each pass. Without it, selecting a
            // type whose fault differs would toggle m_fault and send setTubeFault() for that type.
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
    }

    DebugSource& m_source;
    QSpinBox* m_type = nullptr;
    QCheckBox* m_fault = nullptr;
    QCheckBox* m_silent = nullptr;
    QComboBox* m_status = nullptr;
    QLineEdit* m_display = nullptr;
    QLabel* m_displayMode = nullptr;
    QLabel* m_state = nullptr;
};

// Order 10 places the panel before the cashless readers at 15. The constant exists for its
// initialiser, which does the registering.
const bool registered =
    simPanels().add({"Change giver (08)", 10, [](DebugSource& source, QWidget* parent) -> QWidget* {
                         return new SimChangerPanel(source, parent);
                     }});

} // namespace
} // namespace ravlok::debugwin
