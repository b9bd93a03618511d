/*
 * Converts decoded changer data into the window's records. Two functions fill whole records from
 * setup, identity and tube data. For polls, ChangerRecordBuilder collects events through add until
 * take hands the list over, and ChangerConditionHold works on one record at a time, remembering
 * the last condition and its deadline between calls.
 */
#include "devices/ChangerRecords.h"

#include "devices/Bytes.h"
#include "devices/ChangerPoll.h"

#include <utility>

namespace ravlok::devices {

TCHGInfo toInfoRecord(const ChangerSetup& setup, const ChangerIdentity& id) {
    TCHGInfo out{};
    copyText(out.Serial, id.serial);
    copyText(out.Model, id.model);
    out.VersionMajor = id.version[0];
    out.VersionMinor = id.version[1];
    for (size_t i = 0; i < 4; ++i)
        out.Features[i] = id.features[i];
    out.Country = setup.country;
    out.Decimals = setup.decimals;
    for (int t = 0; t < 16; ++t) {
        const auto value = static_cast<float>(setup.value(t));
        out.CoinValue[t] = value;
        out.TubePresent[t] = setup.hasTube(t) ? -1 : 0;
        // Zero in LeastCoin means none found yet, and coin types worth nothing are skipped: values
        // 0, 10, 5 give 5.
        if (value > 0 && (out.LeastCoin == 0 || value < out.LeastCoin))
            out.LeastCoin = value;
    }
    return out;
}

TCHGTubeStat toTubeRecord(const ChangerTubes& t) {
    TCHGTubeStat out{};
    for (int i = 0; i < 16; ++i) {
        const bool full = (t.full >> i) & 1;
        out.Count[i] = t.count[static_cast<size_t>(i)];
        out.Full[i] = full ? -1 : 0;
        out.Fault[i] = full && t.count[static_cast<size_t>(i)] == 0 ? -1 : 0; // MDB's "bad tube"
    }
    return out;
}

void ChangerConditionHold::apply(ChangerPollRecord& record, uint64_t nowUs) {
    const TCHGPoll& p = record.poll;
    if (p.Status != 0) {
        // Something new to show: it replaces what was held.
        m_until = 0;
        // Other errors cancel the held condition without being held themselves.
        if ((static_cast<uint32_t>(p.Status) & CHG_STATUS_ERROR) &&
            isChangerCondition(p.ErrorCode)) {
            m_held = record;
            // Only the error and its detail text are held; a coin or another bit from the same
            // record would otherwise be reported again on each repeat.
            m_held.poll = TCHGPoll{};
            m_held.poll.Status = static_cast<int32_t>(CHG_STATUS_ERROR);
            m_held.poll.ErrorCode = p.ErrorCode;
            m_until = nowUs + m_holdUs;
        }
        return;
    }
    // Zero marks that nothing is held. With the default hold, a condition seen at 1,000,000 is
    // repeated until just before 4,000,000.
    if (m_until != 0 && nowUs < m_until)
        record = m_held;
    else
        m_until = 0;
}

void ChangerRecordBuilder::add(uint32_t bit, int coinType, int tubeCount, int errorCode,
                               std::string detail) {
    const bool carriesCoin = coinType >= 0;
    bool fresh = m_records.empty();
    if (!fresh) {
        // Only the newest record is considered, which keeps the events in order. Two different
        // jams in one reply share the error bit, so the second gets its own record.
        const TCHGPoll& last = m_records.back().poll;
        fresh = (static_cast<uint32_t>(last.Status) & bit) != 0 || (carriesCoin && m_hasCoin) ||
                (errorCode != 0 && last.ErrorCode != 0);
    }
    if (fresh) {
        m_records.emplace_back();
        m_hasCoin = false;
    }
    ChangerPollRecord& r = m_records.back();
    r.poll.Status = static_cast<int32_t>(static_cast<uint32_t>(r.poll.Status) | bit);
    if (carriesCoin) {
        r.poll.CoinType = coinType;
        r.poll.TubeCount = tubeCount;
        // Coin type 0 is valid and equals the cleared field, so a separate flag has to say whether
        // the record has a coin.
        m_hasCoin = true;
    }
    if (errorCode != 0) {
        r.poll.ErrorCode = errorCode;
        r.detail = std::move(detail);
    }
}

std::vector<ChangerPollRecord> ChangerRecordBuilder::take() {
    // The flag describes the last record, so it is reset as the list is emptied for the next
    // reply.
    m_hasCoin = false;
    return std::exchange(m_records, {});
}

} // namespace ravlok::devices
