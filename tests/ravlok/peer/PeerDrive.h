#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace ravlok::testkit {

// The exported operations as an application drives them against a peer; a poll's failure is the
// code in its record.
int pollChanger(int times);
int pollBillValidator(int times);
int pollCoinValidator(int times);
// CheckMDB, with a device that answered but did not initialise as MDB_ERR_NO_DEVICE.
int check(int busAddress);
// Every coin type, or every bill type with escrow, switched on.
int enableAllCoins();
int enableAllBills();
double credit();

// Seconds one call took.
double secondsOf(const std::function<void()>& call);

// Reads the credit over and over on a thread of its own and keeps the longest read.
class CreditReader {
public:
    CreditReader();
    ~CreditReader();
    CreditReader(const CreditReader&) = delete;
    CreditReader& operator=(const CreditReader&) = delete;
    // Stops reading; the longest read in seconds.
    double stop();

private:
    std::atomic<bool> m_stop{false};
    double m_longest = 0;
    std::thread m_thread;
};

// The longest a call may take under any line fault: three times the bound the library states.
constexpr double kPollBound = 3 * 1.2;   // one poll on a tcp: line
constexpr double kMoneyBound = 3 * 10.0; // a money command
constexpr double kReadBound = 3 * 0.1;   // reading the credit, the error text, the statistics

// Prints a measured figure and keeps it in the test's XML record.
void reportFigure(const char* what, double seconds);

} // namespace ravlok::testkit
