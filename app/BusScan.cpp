#include "app/BusScan.h"

#include "Ravlok32.h"
#include "bus/BusState.h"
#include "widgets/Texts.h"

#include <QMetaObject>

namespace {
// The devices the windows work with, in the order the scan offers them; the cashless readers
// (1.11) after the three the program started with.
constexpr int kOfferedAddresses[] = {15, 6, 1, 2, 12};
} // namespace

BusScan::BusScan(QObject* parent) : QObject(parent) {}

BusScan::~BusScan() {
    drop();
    wait();
}

void BusScan::start(const std::array<bool, 32>& scanVec) {
    wait();
    const int generation = ++m_generation;
    m_running = true;
    m_thread = std::thread(&BusScan::run, this, generation, scanVec);
}

void BusScan::drop() {
    ++m_generation;
    m_running = false;
}

void BusScan::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

template <class Change> void BusScan::report(int generation, Change change) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, change = std::move(change)] {
            if (generation == m_generation)
                change();
        },
        Qt::QueuedConnection);
}

// Runs on the scan thread.
void BusScan::run(int generation, std::array<bool, 32> scanVec) {
    for (int a = 15; a >= 0; --a) {
        if (generation != m_generation)
            return; // the bus was closed meanwhile: no point probing further
        if (scanVec[a]) {
            report(generation, [this, a] { emit probing(a); });
            CheckMDB(a, &MDBDeviceTable[a]);
        } else {
            MDBDeviceTable[a].Present = 0;
        }
    }
    // The table is complete before anything is offered.
    for (int address : kOfferedAddresses) {
        const TMDBDevice& entry = MDBDeviceTable[address];
        if (!entry.Present)
            continue;
        const bool usable = entry.Usable != 0;
        const QString code = CharsText(entry.ManufacturerCode, int(sizeof entry.ManufacturerCode));
        report(generation, [this, address, usable, code] { emit found(address, usable, code); });
    }
    report(generation, [this] {
        m_running = false;
        emit finished();
    });
}
