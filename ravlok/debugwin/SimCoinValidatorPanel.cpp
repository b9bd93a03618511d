// The simulator's coin validator (0x78) in the debug window: drop a coin, send one back with a
// reason number, make it restart, silence it.
#include "debugwin/DebugSource.h"
#include "debugwin/SimPanels.h"
#include "sim/SimBus.h"
#include "sim/SimCoinValidator.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace ravlok::debugwin {
namespace {

using sim::SimCoinValidator;

constexpr int kRefreshMs = 500;

// Four digits cover the whole 16-bit range, and the zero padding keeps masks comparable by eye:
// 0x1F becomes 001F.
QString hexMask(uint16_t bits) {
    return QString("%1").arg(bits, 4, 16, QChar('0')).toUpper();
}

// The coin type in m_type serves both actions: the coin to insert and, if m_withType is ticked,
// the type named with a returned coin. The device is looked up for each action and each refresh,
// so the panel copes with the bus closing in between.
class SimCoinValidatorPanel : public QWidget {
public:
    // showState() needs m_silent and m_state, so it is called at the end; the timer cannot fire
    // earlier, as it needs the event loop.
    SimCoinValidatorPanel(DebugSource& source, QWidget* parent)
        : QWidget(parent), m_source(source) {
        setObjectName("simCoinValidator");
        auto* grid = new QGridLayout(this);

        m_type = new QSpinBox(this);
        m_type->setObjectName("simTevoCoinType");
        m_type->setRange(0, 15);
        m_type->setToolTip("Coin type 0-15; a type without a value is a coin it does not know");
        auto* insert = simButton(this, "simTevoInsertCoin", "Insert coin");
        // n is set while the click handler runs, so each click inserts the type shown at that
        // time. The inner lambda then needs no access to the panel.
        connect(insert, &QPushButton::clicked, this,
                [this] { use([n = m_type->value()](SimCoinValidator& d) { d.insertCoin(n); }); });
        grid->addWidget(new QLabel("Type", this), 0, 0);
        grid->addWidget(m_type, 0, 1);
        grid->addWidget(insert, 0, 2);

        m_number = new QSpinBox(this);
        m_number->setObjectName("simTevoRejectNumber");
        m_number->setRange(0, 255);
        m_number->setValue(3);
        m_number->setToolTip("The reason number the validator sends with the returned coin");
        m_withType = new QCheckBox("with its type", this);
        m_withType->setObjectName("simTevoRejectWithType");
        m_withType->setChecked(true);
        m_withType->setToolTip("Say which coin type went back (the type above)");
        auto* reject = simButton(this, "simTevoRejectCoin", "Reject coin");
        connect(reject, &QPushButton::clicked, this, [this] {
            const auto number = static_cast<uint8_t>(m_number->value());
            // -1 stands for "type not given". It cannot clash with a real choice, because the spin
            // box is limited to 0-15.
            const int type = m_withType->isChecked() ? m_type->value() : -1;
            // Both values are read from the widgets first and passed by copy; the number fits a
            // byte because its spin box stops at 255.
            use([number, type](SimCoinValidator& d) { d.rejectCoin(number, type); });
        });
        grid->addWidget(new QLabel("Reject no.", this), 1, 0);
        grid->addWidget(m_number, 1, 1);
        grid->addWidget(m_withType, 1, 2);
        grid->addWidget(reject, 1, 3);

        auto* restart = simButton(this, "simTevoReset", "Reset");
        restart->setToolTip("It restarts on its own, as after a power cut");
        connect(restart, &QPushButton::clicked, this,
                [this] { use([](SimCoinValidator& d) { d.restart(); }); });
        m_silent = new QCheckBox("Stop answering", this);
        m_silent->setObjectName("simTevoSilent");
        connect(m_silent, &QCheckBox::toggled, this,
                [this](bool on) { use([on](SimCoinValidator& d) { d.setAnswering(!on); }); });
        grid->addWidget(restart, 2, 0);
        grid->addWidget(m_silent, 2, 1, 1, 2);

        m_state = new QLabel(this);
        m_state->setObjectName("simTevoState");
        grid->addWidget(m_state, 3, 0, 1, 4);

        auto* timer = new QTimer(this);
        // This refresh reads the device and does not change it, so the period affects nothing but
        // how soon the panel follows.
        connect(timer, &QTimer::timeout, this, &SimCoinValidatorPanel::showState);
        timer->start(kRefreshMs);
        showState();
    }

private:
    // Runs f on the simulated validator, if the simulated bus is open and has one.
    void use(const std::function<void(SimCoinValidator&)>& f) {
        // The reference to f requires the lambda to finish before withSimulator() returns. If
        // there is no bus or no validator, f is not called and the panel is just refreshed.
        m_source.withSimulator([&f](sim::SimBus& bus) {
            if (auto* d = bus.peripheralAs<SimCoinValidator>(SimCoinValidator::kAddress))
                f(*d);
        });
        showState();
    }

    // The text and the silent flag start as the answer for a missing validator and are overwritten
    // when one is found, so every path ends in the same two widget updates.
    void showState() {
        QString text = "no simulated coin validator";
        bool silent = false;
        m_source.withSimulator([&](sim::SimBus& bus) {
            auto* d = bus.peripheralAs<SimCoinValidator>(SimCoinValidator::kAddress);
            if (!d)
                return;
            silent = !d->answering();
            // Used inside the lambda only, while the bus is at hand; what outlives it is the
            // finished text.
            const SimCoinValidator::Settings& s = d->settings();
            // The three masks are put in together, then the next arg() fills the remaining %4.
            // Masks 0x3F, 0xFFFF and 0 would read 003F, FFFF and 0000.
            text = QString("Accepting %1 (master), enabled %2, to the cash box %3 (slot %4)")
                       .arg(hexMask(d->coinTypeMask()), hexMask(s.enable), hexMask(s.toCashBox))
                       .arg(s.cashBox);
        });
        m_state->setText(text);
        // Follow the device without sending the change back to it.
        const QSignalBlocker block(m_silent);
        // With signals blocked, a device that went silent by other means gets its tick here
        // without setAnswering() being called on it again.
        m_silent->setChecked(silent);
    }

    DebugSource& m_source;
    QSpinBox* m_type = nullptr;
    QSpinBox* m_number = nullptr;
    QCheckBox* m_withType = nullptr;
    QCheckBox* m_silent = nullptr;
    QLabel* m_state = nullptr;
};

// Order 30 places it after the cashless readers at 15 and before the real devices at 60.
const bool registered = simPanels().add(
    {"Coin validator (78)", 30, [](DebugSource& source, QWidget* parent) -> QWidget* {
         return new SimCoinValidatorPanel(source, parent);
     }});

} // namespace
} // namespace ravlok::debugwin
