/*
 * Wraps the library's C-style calls for tests, so that each poll, check or enable step yields one
 * result code. The pollers fetch the stored result straight after each poll and stop at the first
 * one that flags an error. CreditReader runs beside them, timing credit() over and over on its own
 * thread until it is stopped.
 */
#include "peer/PeerDrive.h"

#include "Ravlok32.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace ravlok::testkit {

// With times at 0 or below nothing is polled and the result is MDB_OK.
int pollChanger(int times) {
    for (int i = 0; i < times; ++i) {
        PollCHG();
        TCHGPoll p{};
        GetLastCHGPoll(&p);
        if (p.Status & (1 << 28))
            return p.ErrorCode;
        if (p.Status & (1 << 16))
            return MDB_ERR_NO_RESPONSE;
    }
    return MDB_OK;
}

int pollBillValidator(int times) {
    for (int i = 0; i < times; ++i) {
        PollBLV();
        TBLVPoll p{};
        GetLastBLVPoll(&p);
        if (p.Status & (1u << 28))
            return p.ErrorCode;
    }
    return MDB_OK;
}

int pollCoinValidator(int times) {
    for (int i = 0; i < times; ++i) {
        PollTevo();
        TTevoPoll p{};
        GetLastTevoPoll(&p);
        if (p.Status & (1u << 28))
            return p.ErrorCode;
    }
    return MDB_OK;
}

int check(int busAddress) {
    TMDBDevice d{};
    const int r = CheckMDB(busAddress, &d);
    // A check that succeeds on a device that is not usable still counts as a failure here.
    return r == MDB_OK && !d.Usable ? MDB_ERR_NO_DEVICE : r;
}

int enableAllCoins() {
    TCHGCurrent c{};
    std::fill(std::begin(c.Enable), std::end(c.Enable), -1);
    return SetCHGCurrent(&c);
}

int enableAllBills() {
    TBLVCurrent c{};
    std::fill(std::begin(c.Enable), std::end(c.Enable), -1);
    std::fill(std::begin(c.Escrow), std::end(c.Escrow), -1);
    return SetBLVCurrent(&c);
}

double credit() {
    // Stays -1 if the call writes nothing, since its return code is dropped.
    double c = -1;
    GetMDBCredit(&c, 0);
    return c;
}

double secondsOf(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

CreditReader::CreditReader() {
    m_thread = std::thread([this] {
        while (!m_stop) {
            m_longest = std::max(m_longest, secondsOf([] { credit(); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

CreditReader::~CreditReader() {
    stop();
}

double CreditReader::stop() {
    m_stop = true;
    // The destructor calls stop() again, and a second join would throw. Joining first also lets
    // m_longest be read without racing the thread.
    if (m_thread.joinable())
        m_thread.join();
    return m_longest;
}

void reportFigure(const char* what, double seconds) {
    std::printf("[ figure   ] %s: %.3f s\n", what, seconds);
    // Within one test, a repeated name keeps only the last value.
    testing::Test::RecordProperty(what, std::to_string(seconds));
}

} // namespace ravlok::testkit
