// The simulator's cashless readers (0x10 and 0x60) in the debug window: present a card with a
// balance, take it away, deny the next vend, report an error, restart, silence the reader.
#include "debugwin/DebugSource.h"
#include "debugwin/SimPanels.h"
#include "sim/SimBus.h"
#include "sim/SimCashlessReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

namespace ravlok::debugwin {
namespace {

using sim::SimCashlessReader;

// One row of the error list: text is what the combo box shows and code travels as the item's data,
// so the two cannot drift apart when rows are added or reordered.
struct ErrorChoice {
    const char* text;
    uint8_t code; // MALFUNCTION/ERROR: the high nibble is the kind
};

// In each row the bracket in the text repeats the high nibble of the code beside it, and the low
// nibble is 1. Choosing "Tamper (2x)", for example, sends 0x21.
const ErrorChoice kErrors[] = {
    {"Payment media error (0x)", 0x01},
    {"Invalid payment media (1x)", 0x11},
    {"Tamper (2x)", 0x21},
    {"Communications error (4x)", 0x41},
    {"Reader requires service (5x)", 0x51},
    {"Reader failure (8x)", 0x81},
    {"Payment media jammed (Ax)", 0xA1},
    {"Refund error (Cx)", 0xC1},
};

constexpr int kRefreshMs = 500;

// One panel serves both readers: the combo box holds the address, and every action looks the
// device up again under it. The child widgets belong to the panel through Qt's parent rule, so no
// destructor is needed.
class SimCashlessPanel : public QWidget {
public:
    // Builds the controls row by row and wires each one to use(), which does the device lookup.
    // The first showState() comes last because it needs m_reader, m_silent and m_state to exist.
    SimCashlessPanel(DebugSource& source, QWidget* parent) : QWidget(parent), m_source(source) {
        setObjectName("simCashless");
        auto* grid = new QGridLayout(this);

        m_reader = new QComboBox(this);
        m_reader->setObjectName("simCashlessReader");
        m_reader->addItem("Reader 1 (10)", 0x10);
        m_reader->addItem("Reader 2 (60)", 0x60);
        // Connected after the items are in: adding the first item to an empty combo box changes
        // the current index, which would run showState() while m_silent and m_state are still
        // null.
        connect(m_reader, &QComboBox::currentIndexChanged, this, [this] { showState(); });
        grid->addWidget(m_reader, 0, 0, 1, 3);

        m_balance = new QDoubleSpinBox(this);
        m_balance->setObjectName("simCashlessBalance");
        m_balance->setRange(0, 327.0);
        m_balance->setSingleStep(0.05);
        m_balance->setDecimals(2);
        m_balance->setValue(10.0);
        m_balance->setToolTip("The card's balance; the reader reads a card only while enabled");
        auto* present = simButton(this, "simCashlessPresent", "Present card");
        connect(present, &QPushButton::clicked, this, [this] {
            // Rounds instead of truncating, since most cent amounts have no exact binary form:
            // 0.29 * 100 comes out just below 29, which a plain cast would turn into 28 cents.
            const int cents = static_cast<int>(std::lround(m_balance->value() * 100));
            use([cents](SimCashlessReader& d) { d.presentCard(cents); });
        });
        auto* remove = simButton(this, "simCashlessRemove", "Remove card");
        connect(remove, &QPushButton::clicked, this,
                [this] { use([](SimCashlessReader& d) { d.removeCard(); }); });
        grid->addWidget(m_balance, 1, 0);
        grid->addWidget(present, 1, 1);
        grid->addWidget(remove, 1, 2);

        auto* deny = simButton(this, "simCashlessDenyNext", "Deny next vend");
        connect(deny, &QPushButton::clicked, this,
                [this] { use([](SimCashlessReader& d) { d.denyNextVend(); }); });
        auto* restart = simButton(this, "simCashlessRestart", "Restart reader");
        connect(restart, &QPushButton::clicked, this,
                [this] { use([](SimCashlessReader& d) { d.restart(); }); });
        m_silent = new QCheckBox("Stop answering", this);
        m_silent->setObjectName("simCashlessSilent");
        // The box says silent while the device call says answering, hence the negation.
        // showState() blocks this signal when it sets the box itself.
        connect(m_silent, &QCheckBox::toggled, this,
                [this](bool on) { use([on](SimCashlessReader& d) { d.setAnswering(!on); }); });
        grid->addWidget(deny, 2, 0);
        grid->addWidget(restart, 2, 1);
        grid->addWidget(m_silent, 2, 2);

        m_error = new QComboBox(this);
        m_error->setObjectName("simCashlessError");
        for (const ErrorChoice& e : kErrors)
            m_error->addItem(e.text, e.code);
        auto* fail = simButton(this, "simCashlessFail", "Report error");
        connect(fail, &QPushButton::clicked, this, [this] {
            // The data came from kErrors as a byte, so narrowing the int back loses nothing.
            const auto code = static_cast<uint8_t>(m_error->currentData().toInt());
            use([code](SimCashlessReader& d) { d.reportError(code); });
        });
        grid->addWidget(m_error, 3, 0, 1, 2);
        grid->addWidget(fail, 3, 2);

        m_timeout = new QSpinBox(this);
        m_timeout->setObjectName("simCashlessSessionTimeout");
        m_timeout->setRange(0, 600);
        m_timeout->setSuffix(" s");
        m_timeout->setToolTip("The reader ends an idle session itself after this long; 0 never");
        // Goes to the reader chosen at the moment the value changes. A spin box also reports each
        // step of typing by default, so entering 600 can send 6, 60 and then 600.
        connect(m_timeout, &QSpinBox::valueChanged, this, [this](int s) {
            use([s](SimCashlessReader& d) { d.setSessionTimeout(std::chrono::seconds(s)); });
        });
        grid->addWidget(new QLabel("Session timeout", this), 4, 0);
        grid->addWidget(m_timeout, 4, 1);

        m_state = new QLabel(this);
        m_state->setObjectName("simCashlessState");
        grid->addWidget(m_state, 5, 0, 1, 3);

        auto* timer = new QTimer(this);
        // A hidden panel skips the periodic lookup; user actions and a change of reader still
        // refresh it directly through showState().
        connect(timer, &QTimer::timeout, this, [this] {
            if (isVisible()) // the reader changes under the master's commands too
                showState();
        });
        // The timer is a child of the panel and is destroyed with it, so no tick can reach a
        // deleted panel.
        timer->start(kRefreshMs);
        showState();
    }

private:
    // Reads the number stored with the chosen item, not its label, so labels can be reworded
    // freely. Both values, 0x10 and 0x60, fit a byte.
    uint8_t address() const { return static_cast<uint8_t>(m_reader->currentData().toInt()); }

    // Runs f on the chosen simulated reader, if the simulated bus is open and has it.
    void use(const std::function<void(SimCashlessReader&)>& f) {
        // f is captured by reference, so this relies on the lambda running before withSimulator()
        // returns. The address is read once, here, before the bus is reached.
        m_source.withSimulator([&f, a = address()](sim::SimBus& bus) {
            if (auto* d = bus.peripheralAs<SimCashlessReader>(a))
                f(*d);
        });
        // Runs even if no reader was found, which puts the controls back to the truth: ticking
        // "Stop answering" without a reader is undone at once, because silent stays false.
        showState();
    }

    // Reads the device afresh and fills the locals inside the lambda, then updates the widgets
    // after it. If the lambda does not run or finds no reader, the defaults set here are what gets
    // shown.
    void showState() {
        QString text = "no simulated cashless reader";
        bool silent = false;
        m_source.withSimulator([&, a = address()](sim::SimBus& bus) {
            auto* d = bus.peripheralAs<SimCashlessReader>(a);
            if (!d)
                return;
            silent = !d->answering();
            // Amounts are held in cents and divided by 100.0, not 100, to keep the fraction: 1250
            // shows as 12.50.
            text = QString("%1; card %2, balance %3; sold %4 (%5), denied %6, refunds %7, "
                           "cash sales %8")
                       .arg(SimCashlessReader::stateName(d->state()))
                       .arg(d->cardPresent() ? "in" : "out")
                       .arg(d->balance() / 100.0, 0, 'f', 2)
                       .arg(d->vendsSold())
                       .arg(d->soldCents() / 100.0, 0, 'f', 2)
                       .arg(d->vendsDenied())
                       .arg(d->refunds())
                       .arg(d->cashSales());
        });
        m_state->setText(text);
        // Lasts to the end of the function. If setChecked() emitted toggled, it would enter use()
        // and from there showState() a second time while this call is still running.
        const QSignalBlocker block(m_silent); // follow the device without sending it back
        m_silent->setChecked(silent);
    }

    // Held by reference, so the source must outlive the panel.
    DebugSource& m_source;
    QComboBox* m_reader = nullptr;
    QDoubleSpinBox* m_balance = nullptr;
    QCheckBox* m_silent = nullptr;
    QComboBox* m_error = nullptr;
    QSpinBox* m_timeout = nullptr;
    QLabel* m_state = nullptr;
};

// The initialiser runs while the library loads, before any panel exists; the lambda builds a panel
// each time the factory is called. Order 15 places it between the change giver at 10 and the coin
// validator at 30.
const bool registered = simPanels().add(
    {"Cashless readers (10, 60)", 15, [](DebugSource& source, QWidget* parent) -> QWidget* {
         return new SimCashlessPanel(source, parent);
     }});

} // namespace
} // namespace ravlok::debugwin
