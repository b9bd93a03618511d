#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <thread>

// The device scan that follows a successful open. It probes the enabled addresses from 15 down to
// 0 on a thread of its own (only CheckMDB and MDBDeviceTable are touched there) and hands every
// result to the GUI thread as a queued signal, in order. Each scan has a generation number: once
// the bus is closed or opened again, whatever the older scan still reports is dropped.
class BusScan : public QObject {
    Q_OBJECT
public:
    explicit BusScan(QObject* parent = nullptr);
    // Drops what is still coming and waits for the thread.
    ~BusScan() override;

    // Starts a scan of the addresses whose entry is set; a scan still winding down ends first,
    // since the next one writes the same table.
    void start(const std::array<bool, 32>& scanVec);
    // The bus was closed: what the running scan reports from now on is dropped.
    void drop();
    // Blocks until the thread, if any, has ended.
    void wait();
    // A scan was started and its end has not been handled, nor was it dropped.
    bool running() const { return m_running; }

signals:
    // Before each probe.
    void probing(int address);
    // For the coin validator (15), then the bill validator (6), then the change giver (1), each
    // that answered: whether the library can use it, and its manufacturer code.
    void found(int address, bool usable, const QString& manufacturer);
    // The scan is over.
    void finished();

private:
    void run(int generation, std::array<bool, 32> scanVec);
    // Queues change to the GUI thread; it runs there only if no later open or close came first.
    template <class Change> void report(int generation, Change change);

    std::thread m_thread;
    std::atomic<int> m_generation{0};
    bool m_running = false; // GUI thread only
};
