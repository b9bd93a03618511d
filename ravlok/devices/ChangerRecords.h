#pragma once

#include "Ravlok32.h"
#include "devices/ChangerSetup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ravlok::devices {

// The records the change giver window reads, filled from what the changer said.
TCHGInfo toInfoRecord(const ChangerSetup& setup, const ChangerIdentity& identity);
TCHGTubeStat toTubeRecord(const ChangerTubes& tubes);

// A poll record with the detail text of its error, if it has one.
struct ChangerPollRecord {
    TCHGPoll poll{};
    std::string detail;
};

// Keeps a condition the changer reports once (a tube jam) in view: the window clears its error
// panel on every tick, so a single record would show for one poll interval only. Until holdUs
// have passed, or the changer reports something else, every empty record carries it again.
class ChangerConditionHold {
public:
    static constexpr uint64_t kDefaultHoldUs = 3'000'000;
    explicit ChangerConditionHold(uint64_t holdUs = kDefaultHoldUs) : m_holdUs(holdUs) {}

    // The record about to be handed out at nowUs.
    void apply(ChangerPollRecord& record, uint64_t nowUs);
    void clear() { m_until = 0; }

private:
    uint64_t m_holdUs;
    uint64_t m_until = 0;
    ChangerPollRecord m_held;
};

// Folds the events of one reply into as few poll records as the window can read without losing
// any: a record holds any mix of bits, but one coin (CoinType, TubeCount) and one error
// (ErrorCode) at most, and a bit only once. A new record starts where the next event would
// overwrite something.
class ChangerRecordBuilder {
public:
    // coinType < 0: the event carries no coin.
    void add(uint32_t bit, int coinType = -1, int tubeCount = 0, int errorCode = 0,
             std::string detail = {});
    std::vector<ChangerPollRecord> take();

private:
    std::vector<ChangerPollRecord> m_records;
    bool m_hasCoin = false;
};

} // namespace ravlok::devices
