// The simulator's bill validator (0x30) in the debug window: feed a bill, jam it, pull the cash
// box, make it report a status, fill or empty the stacker, silence it.
#include "debugwin/DebugSource.h"
#include "debugwin/SimPanels.h"
#include "sim/SimBillValidator.h"
#include "sim/SimBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace ravlok::debugwin {
namespace {

using sim::SimBillValidator;
using Status = SimBillValidator::Status;

struct StatusChoice {
    const char* text;
    Status status;
};

// What the user can make the validator report once.
const StatusChoice kStatusChoices[] = {
    {"Defective motor", Status::Motor},
    {"Sensor problem", Status::Sensor},
    {"Busy", Status::Busy},
    {"ROM checksum error", Status::RomChecksum},
    {"Jammed (once)", Status::Jammed},
    {"Bill removed", Status::BillRemoved},
    {"Cash box out (once)", Status::CashBoxOut},
    {"Disabled", Status::Disabled},
    {"Invalid escrow request", Status::InvalidEscrow},
    {"Bill rejected", Status::Rejected},
    {"Possible credited bill removal", Status::CreditedBillRemoved},
};

constexpr int kRefreshMs = 500;

// Each control calls use(), which changes the device through the source and then runs showState(),
// so the panel shows what the device holds and not what was clicked. No device pointer is kept:
// both methods look the validator up afresh on every call, so one that goes away between calls is
// noticed.
class SimBillValidatorPanel : public QWidget {
public:
    SimBillValidatorPanel(DebugSource& source, QWidget* parent)
        : QWidget(parent), m_source(source) {
        setObjectName("simBillValidator");
        auto* grid = new QGridLayout(this);

        m_type = new QSpinBox(this);
        m_type->setObjectName("simBillType");
        m_type->setRange(0, 15);
        m_type->setToolTip("Bill type 0-15; a type the validator does not know is rejected");
        auto* insert = simButton(this, "simInsertBill", "Insert bill");
        // The type is read at the click, not when the connection is made.
        connect(insert, &QPushButton::clicked, this,
                [this] { use([n = m_type->value()](SimBillValidator& d) { d.insertBill(n); }); });
        grid->addWidget(new QLabel("Type", this), 0, 0);
        grid->addWidget(m_type, 0, 1);
        grid->addWidget(insert, 0, 2);

        m_jam = toggle("simBillJam", "Jammed", &SimBillValidator::setJammed);
        m_cashBox =
            toggle("simBillCashBoxOut", "Cash box removed", &SimBillValidator::setCashBoxOut);
        m_silent = new QCheckBox("Stop answering", this);
        m_silent->setObjectName("simBillValidatorSilent");
        // The box is worded the other way round from the device: ticked means setAnswering(false),
        // and showState() negates answering() to match.
        connect(m_silent, &QCheckBox::toggled, this,
                [this](bool on) { use([on](SimBillValidator& d) { d.setAnswering(!on); }); });
        grid->addWidget(m_jam, 1, 0);
        grid->addWidget(m_cashBox, 1, 1);
        grid->addWidget(m_silent, 1, 2);

        m_status = new QComboBox(this);
        m_status->setObjectName("simBillStatus");
        // The enum value travels as the item's data and is cast back when the report button is
        // clicked, so the order of the table does not matter.
        for (const StatusChoice& c : kStatusChoices)
            m_status->addItem(c.text, static_cast<int>(c.status));
        auto* report = simButton(this, "simBillReportStatus", "Report");
        connect(report, &QPushButton::clicked, this, [this] {
            const auto s = static_cast<Status>(m_status->currentData().toInt());
            use([s](SimBillValidator& d) { d.reportStatus(s); });
        });
        grid->addWidget(m_status, 2, 0, 1, 2);
        grid->addWidget(report, 2, 2);

        auto* fill = simButton(this, "simBillFillStacker", "Fill stacker");
        connect(fill, &QPushButton::clicked, this, [this] {
            use([](SimBillValidator& d) { d.setStackerCount(SimBillValidator::kStackerCapacity); });
        });
        auto* empty = simButton(this, "simBillEmptyStacker", "Empty stacker");
        connect(empty, &QPushButton::clicked, this,
                [this] { use([](SimBillValidator& d) { d.setStackerCount(0); }); });
        grid->addWidget(fill, 3, 0);
        grid->addWidget(empty, 3, 1);

        m_state = new QLabel(this);
        m_state->setObjectName("simBillState");
        grid->addWidget(m_state, 4, 0, 1, 3);

        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            if (isVisible()) // the simulator changes under the master's commands too
                showState();
        });
        timer->start(kRefreshMs);
        // Must come after the widgets are built, since showState() writes to the label and to the
        // three check boxes.
        showState();
    }

private:
    // Makes a check box bound to a bool setter of the device. The box follows changes made
    // elsewhere only if showState() lists it too.
    QCheckBox* toggle(const char* name, const char* text, void (SimBillValidator::*set)(bool)) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(name);
        connect(box, &QCheckBox::toggled, this,
                [this, set](bool on) { use([set, on](SimBillValidator& d) { (d.*set)(on); }); });
        return box;
    }

    // Runs f on the simulated validator, if the simulated bus is open and has one.
    void use(const std::function<void(SimBillValidator&)>& f) {
        // f is captured by reference, so the callback has to run before withSimulator returns.
        // With no validator at the address, f is skipped silently.
        m_source.withSimulator([&f](sim::SimBus& bus) {
            if (auto* d = bus.peripheralAs<SimBillValidator>(SimBillValidator::kAddress))
                f(*d);
        });
        // Runs even if f did not: a tick on Jammed with no validator present is taken back,
        // because showState() then finds jammed false.
        showState();
    }

    void showState() {
        // These values stand when the callback does not run or finds no device: the label says so
        // and the three boxes are cleared.
        QString text = "no simulated bill validator";
        bool jammed = false, cashBoxOut = false, silent = false;
        m_source.withSimulator([&](sim::SimBus& bus) {
            auto* d = bus.peripheralAs<SimBillValidator>(SimBillValidator::kAddress);
            if (!d)
                return;
            jammed = d->jammed();
            cashBoxOut = d->cashBoxOut();
            silent = !d->answering();
            const auto escrow = d->billInEscrow();
            // The masks print as at least four hex digits, so 0x1F reads 001F. Each is formatted
            // in a string of its own so that toUpper() leaves the rest of the text alone.
            text = QString("Stacker %1/%2%3, escrow: %4, accepts %5, escrow enables %6")
                       .arg(d->stackerCount())
                       .arg(SimBillValidator::kStackerCapacity)
                       .arg(d->stackerFull() ? " (full)" : "")
                       .arg(escrow ? QString("type %1").arg(*escrow) : QString("empty"))
                       .arg(QString("%1").arg(d->enableMask(), 4, 16, QChar('0')).toUpper())
                       .arg(QString("%1").arg(d->escrowMask(), 4, 16, QChar('0')).toUpper());
        });
        m_state->setText(text);
        // Follow the device without sending the change back to it.
        for (auto [box, on] : {std::pair{m_jam, jammed}, std::pair{m_cashBox, cashBoxOut},
                               std::pair{m_silent, silent}}) {
            // setChecked() emits toggled when the state changes; unblocked, that would call use()
            // and then showState() again from inside this loop.
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
    }

    // Must outlive the panel, whose timer goes on using it until the panel is destroyed.
    DebugSource& m_source;
    QSpinBox* m_type = nullptr;
    QCheckBox* m_jam = nullptr;
    QCheckBox* m_cashBox = nullptr;
    QCheckBox* m_silent = nullptr;
    QComboBox* m_status = nullptr;
    QLabel* m_state = nullptr;
};

// Runs during static initialisation. The class sits in an unnamed namespace, so other code gets a
// panel only through this factory; the widget is created when the factory is called and is owned
// by the parent passed in.
const bool registered = simPanels().add(
    {"Bill validator (30)", 20, [](DebugSource& source, QWidget* parent) -> QWidget* {
         return new SimBillValidatorPanel(source, parent);
     }});

} // namespace
} // namespace ravlok::debugwin
