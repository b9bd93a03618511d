// What the master broke of MDB's rules, as the simulated devices saw it, and switches that make
// every simulated device break one itself.
#include "debugwin/DebugSource.h"
#include "debugwin/SimPanels.h"
#include "sim/Misbehave.h"
#include "sim/SimBus.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace ravlok::debugwin {
namespace {

constexpr int kRefreshMs = 500;

// Two independent halves share the panel: a readout of the violations the bus has recorded, with a
// button to clear them, and a switch that makes the devices misbehave. Both work on whichever bus
// is open at the time.
class SimRulesPanel : public QWidget {
public:
    SimRulesPanel(DebugSource& source, QWidget* parent) : QWidget(parent), m_source(source) {
        setObjectName("simRules");
        auto* grid = new QGridLayout(this);

        m_count = new QLabel(this);
        m_count->setObjectName("simViolations");
        m_count->setWordWrap(true);
        grid->addWidget(m_count, 0, 0, 1, 2);
        auto* clear = simButton(this, "simClearViolations", "Clear");
        // Refreshes at once, so the count drops on the click and not up to half a second later.
        connect(clear, &QPushButton::clicked, this, [this] {
            m_source.withSimulator([](sim::SimBus& bus) { bus.rules().clear(); });
            showState();
        });
        grid->addWidget(clear, 0, 2);

        m_misbehaviour = new QComboBox(this);
        m_misbehaviour->setObjectName("simMisbehaviour");
        // The id is the visible text, and setAll() turns it back into a misbehaviour by that text.
        for (const auto& m : sim::misbehaviours())
            m_misbehaviour->addItem(m.id, QString(m.text));
        m_misbehaviour->setToolTip("A rule of MDB every simulated device breaks from now on");
        auto* on = simButton(this, "simMisbehave", "Misbehave");
        connect(on, &QPushButton::clicked, this, [this] { setAll(true); });
        auto* off = simButton(this, "simBehave", "Behave");
        connect(off, &QPushButton::clicked, this, [this] { setAll(false); });
        grid->addWidget(m_misbehaviour, 1, 0);
        grid->addWidget(on, 1, 1);
        grid->addWidget(off, 1, 2);

        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &SimRulesPanel::showState);
        timer->start(kRefreshMs);
        showState();
    }

private:
    // The chosen misbehaviour on every device, or every misbehaviour off.
    void setAll(bool on) {
        // May hold nothing if the name is unknown. That matters for switching on; switching off
        // does not use it.
        const auto m = sim::misbehaviourNamed(m_misbehaviour->currentText().toStdString());
        m_source.withSimulator([&](sim::SimBus& bus) {
            // Steps through 0x00, 0x08 and so on to 0xF0. The bound also ends the loop: a further
            // step from 0xF8 would wrap the byte to 0 and start over. Comparing with the device's
            // own address means one that is also found under another address is handled once.
            for (uint8_t a = 0; a < 0xF8; a = static_cast<uint8_t>(a + 8))
                if (auto* p = bus.peripheral(a); p && a == p->address()) {
                    // Switching on adds the chosen misbehaviour without clearing earlier ones, so
                    // several can be combined by pressing repeatedly. Switching off clears them
                    // together, whatever is selected.
                    if (on && m)
                        p->setMisbehaving(*m, true);
                    else if (!on)
                        p->clearMisbehaviour();
                }
        });
        showState();
    }

    // Three outcomes: the default text if the lambda does not run, a plain sentence for a count of
    // zero, otherwise the count with the latest violation.
    void showState() {
        QString text = "no simulated bus";
        m_source.withSimulator([&](sim::SimBus& bus) {
            const auto n = bus.rules().count();
            if (n == 0) {
                text = "The master broke no rule of MDB";
                // Leaves the lambda, not showState(), so the label is still updated below.
                return;
            }
            const auto all = bus.rules().violations();
            text = QString("The master broke a rule of MDB %1 time(s)").arg(n);
            // The count and the list are asked for separately, and back() on an empty list is
            // undefined, so the list is checked itself. Without entries the text ends after the
            // count.
            if (!all.empty())
                text += QString("; last: %1 at the %2: %3")
                            .arg(sim::ruleInfo(all.back().rule).id,
                                 QString::fromStdString(all.back().device),
                                 QString::fromStdString(all.back().what));
        });
        m_count->setText(text);
    }

    DebugSource& m_source;
    QLabel* m_count = nullptr;
    QComboBox* m_misbehaviour = nullptr;
};

// Order 90 places it below the real devices at 60.
const bool registered = simPanels().add(
    {"The master's rules", 90, [](DebugSource& source, QWidget* parent) -> QWidget* {
         return new SimRulesPanel(source, parent);
     }});

} // namespace
} // namespace ravlok::debugwin
