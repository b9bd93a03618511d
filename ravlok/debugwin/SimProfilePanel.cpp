// Real devices in the debug window: one of the published device profiles put on the simulated
// bus in place of the simulated device at its address (and the simulated one back), a card for a
// profile's reader, a bill for a profile's validator. The library sets a device it finds there up
// at the next scan or bus reset.
#include "debugwin/DebugSource.h"
#include "debugwin/SimPanels.h"
#include "sim/DefaultSimBus.h"
#include "sim/SimBus.h"
#include "sim/SimProfileDevices.h"
#include "sim/SimProfiles.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace ravlok::debugwin {
namespace {

using sim::DeviceProfile;

constexpr int kRefreshMs = 500;
// The addresses showState() searches for real devices. A profile for another address could be put
// on the bus, but would not be listed until its address is added here.
constexpr uint8_t kAddresses[] = {0x08, 0x10, 0x30};

// Swaps devices on the simulated bus by profile. It keeps no record of what it has attached:
// showState() asks the bus each time, so the text stays right if something else changes the
// devices.
class SimProfilePanel : public QWidget {
public:
    SimProfilePanel(DebugSource& source, QWidget* parent) : QWidget(parent), m_source(source) {
        setObjectName("simProfile");
        auto* grid = new QGridLayout(this);

        m_choice = new QComboBox(this);
        m_choice->setObjectName("simProfileChoice");
        // Items are filled once; the name is both the label and the key that chosen() searches by.
        for (const DeviceProfile& p : sim::deviceProfiles()) {
            m_choice->addItem(p.name);
            // addItem() appends, so the new item sits at count() - 1; with three items that is
            // index 2. The tooltip carries the device text for that row.
            m_choice->setItemData(m_choice->count() - 1, p.device, Qt::ToolTipRole);
        }
        auto* put = simButton(this, "simProfilePut", "Put on the bus");
        put->setToolTip("In place of the simulated device at its address; scan or reset the bus "
                        "so that the library sets it up");
        connect(put, &QPushButton::clicked, this, [this] { putChosen(); });
        auto* back = simButton(this, "simProfileDefault", "Simulated device back");
        connect(back, &QPushButton::clicked, this, [this] { putDefault(); });
        grid->addWidget(m_choice, 0, 0, 1, 2);
        grid->addWidget(put, 0, 2);
        grid->addWidget(back, 0, 3);

        auto* card = simButton(this, "simProfileCard", "Present card");
        card->setToolTip("To the profile's reader at 10, once it is enabled");
        connect(card, &QPushButton::clicked, this, [this] {
            // T has to be named because it cannot be deduced from a lambda. Nothing happens unless
            // the lookup at 0x10 yields a ProfileReader.
            use<sim::ProfileReader>(0x10, [](sim::ProfileReader& r) { r.presentCard(); });
        });
        auto* bill = simButton(this, "simProfileBill", "Insert bill");
        bill->setToolTip("Into the profile's bill validator at 30");
        connect(bill, &QPushButton::clicked, this, [this] {
            use<sim::ProfileBillValidator>(0x30,
                                           [](sim::ProfileBillValidator& b) { b.insertBill(); });
        });
        grid->addWidget(card, 1, 0);
        grid->addWidget(bill, 1, 1);

        m_state = new QLabel(this);
        m_state->setObjectName("simProfileState");
        m_state->setWordWrap(true);
        grid->addWidget(m_state, 2, 0, 1, 4);

        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &SimProfilePanel::showState);
        timer->start(kRefreshMs);
        showState();
    }

private:
    // Looks the profile up by the visible name, so names must be unique. The result is null if the
    // name is not found, for instance with an empty list, and callers must check for that.
    const DeviceProfile* chosen() const {
        return sim::findProfile(m_choice->currentText().toStdString());
    }

    // Makes a new device on each press, so pressing again attaches a fresh one. Without a profile
    // the bus is left alone and just the state is refreshed.
    void putChosen() {
        if (const DeviceProfile* p = chosen())
            m_source.withSimulator(
                [p](sim::SimBus& bus) { bus.attach(sim::makeProfileDevice(*p)); });
        showState();
    }

    // The address comes from the profile selected in the list, not from what is on the bus. To
    // restore the device at 0x30, a profile for 0x30 must be selected.
    void putDefault() {
        if (const DeviceProfile* p = chosen())
            m_source.withSimulator([p](sim::SimBus& bus) {
                // If there is no default for the address, nothing is attached and the present
                // device stays.
                if (auto d = sim::makeDefaultPeripheral(p->address))
                    bus.attach(std::move(d));
            });
        showState();
    }

    // Runs f on the device at the address if it is a T. f is reached by reference from the lambda,
    // so withSimulator() must run it before returning.
    template <class T, class F> void use(uint8_t address, F f) {
        m_source.withSimulator([&](sim::SimBus& bus) {
            if (auto* d = bus.peripheralAs<T>(address))
                f(*d);
        });
        showState();
    }

    // Tells a real device from a simulated one by its name: it counts as real if findProfile()
    // knows it. A profile device must therefore carry its profile's name.
    void showState() {
        QStringList on;
        // Addresses are padded to two hex digits, so 0x08 shows as 08 and not 8.
        m_source.withSimulator([&](sim::SimBus& bus) {
            for (uint8_t a : kAddresses)
                if (auto* d = bus.peripheral(a); d && sim::findProfile(d->name()))
                    on << QString("%1 at %2")
                              .arg(QString::fromStdString(d->name()))
                              .arg(a, 2, 16, QChar('0'));
        });
        m_state->setText(on.isEmpty() ? "Only simulated devices on the bus"
                                      : "Real devices: " + on.join(", "));
    }

    DebugSource& m_source;
    QComboBox* m_choice = nullptr;
    QLabel* m_state = nullptr;
};

// Order 60 puts it below the coin validator at 30 and above the rules at 90.
const bool registered =
    simPanels().add({"Real devices", 60, [](DebugSource& source, QWidget* parent) -> QWidget* {
                         return new SimProfilePanel(source, parent);
                     }});

} // namespace
} // namespace ravlok::debugwin
