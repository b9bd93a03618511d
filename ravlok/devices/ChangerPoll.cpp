#include "devices/ChangerPoll.h"

#include <utility>

namespace ravlok::devices {
namespace {

constexpr ChangerStatusRow kStatus[] = {
    {0x01, chg::kEscrowRequest, "escrow request"},
    {0x02, chg::kBusy, "payout busy"},
    {0x03, chg::kError, "no credit: a coin was validated but did not reach the point of credit"},
    {0x04, chg::kError, "defective tube sensor"},
    {0x05, chg::kError, "double arrival: two coins came too close together"},
    {0x06, chg::kError, "coin acceptor unplugged"},
    {0x07, chg::kError, "tube jam during payout"},
    {0x08, chg::kError, "ROM checksum error"},
    {0x09, chg::kError, "coin routing error: a validated coin went the wrong way"},
    {0x0A, chg::kBusy, "changer busy"},
    {0x0B, 0, "just reset"},
    {0x0C, chg::kError, "coin jam in the acceptance path"},
    {0x0D, chg::kError, "possible credited coin removal"},
};

} // namespace

std::span<const ChangerStatusRow> changerStatusTable() {
    return kStatus;
}

ChangerStatusRow changerStatus(uint8_t code) {
    for (const ChangerStatusRow& row : kStatus)
        if (row.code == code)
            return row;
    return {code, chg::kError, nullptr};
}

std::vector<ChangerEvent> parseChangerPoll(std::span<const uint8_t> reply) {
    std::vector<ChangerEvent> events;
    for (size_t i = 0; i < reply.size(); ++i) {
        const uint8_t b = reply[i];
        ChangerEvent e;
        const bool twoBytes = (b & 0x80) || (b & 0xC0) == 0x40;
        if (twoBytes) {
            if (i + 1 >= reply.size()) {
                e.kind = ChangerEvent::Kind::Malformed; // its second byte is missing
                e.code = b;
                events.push_back(e);
                break;
            }
            e.coinType = b & 0x0F;
            e.tubeCount = reply[++i];
            if (b & 0x80) {
                e.kind = ChangerEvent::Kind::ManualDispensed;
                e.count = (b >> 4) & 0x07;
            } else {
                e.kind = ChangerEvent::Kind::Deposited;
                e.routing = (b >> 4) & 0x03;
            }
        } else if ((b & 0xE0) == 0x20) {
            e.kind = ChangerEvent::Kind::Slugs;
            e.count = b & 0x1F;
        } else if ((b & 0xF0) == 0x00) {
            e.kind = ChangerEvent::Kind::Status;
            e.code = b;
        } else {
            // 0001 xxxx: file transport messages, whose length we do not know.
            e.kind = ChangerEvent::Kind::Malformed;
            e.code = b;
            events.push_back(e);
            break;
        }
        events.push_back(e);
    }
    return events;
}

void ChangerRecordBuilder::add(uint32_t bit, int coinType, int tubeCount, int errorCode,
                               std::string detail) {
    const bool carriesCoin = coinType >= 0;
    bool fresh = m_records.empty();
    if (!fresh) {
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
        m_hasCoin = true;
    }
    if (errorCode != 0) {
        r.poll.ErrorCode = errorCode;
        r.detail = std::move(detail);
    }
}

std::vector<ChangerPollRecord> ChangerRecordBuilder::take() {
    m_hasCoin = false;
    return std::exchange(m_records, {});
}

bool reportsBusy(std::span<const uint8_t> reply) {
    for (const ChangerEvent& e : parseChangerPoll(reply))
        if (e.kind == ChangerEvent::Kind::Status && changerStatus(e.code).bit == chg::kBusy)
            return true;
    return false;
}

bool isPayoutFault(uint8_t statusCode) {
    return statusCode == 0x04 || statusCode == 0x07; // defective tube sensor, tube jam
}

} // namespace ravlok::devices
