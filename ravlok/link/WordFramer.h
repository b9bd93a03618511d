#pragma once

#include "link/LinkTiming.h"
#include "link/Transport.h"
#include "link/WordPort.h"

#include <memory>
#include <vector>

namespace ravlok::link {

// A Transport over a word-level line: builds the block (address word with the mode bit, data,
// CHK), reads the reply word by word and answers it with ACK, RET or NAK as MDB asks.
class WordFramer : public Transport {
public:
    WordFramer(std::unique_ptr<WordPort> port, LinkTiming timing);

    Exchange transact(std::span<const uint8_t> request) override;
    int busReset() override;
    bool hasAuxOutputs() const override;
    int setAuxOutputs(uint8_t value, uint8_t mask) override;
    std::string describe() const override;
    std::chrono::microseconds retryBudget() const override { return m_timing.retryBudget(); }
    std::chrono::microseconds replyLimit() const override { return m_timing.replyLimit(); }
    std::chrono::microseconds lateReply() const override { return m_timing.lateReply; }

    WordPort& port() { return *m_port; }

private:
    enum class Read { Data, Ack, Nak, BadChecksum, Timeout, Garbage, Failed };
    Read readReply(Exchange& ex);
    bool sendControl(Exchange& ex, uint8_t control);
    // Reads and drops words for the late-reply time.
    void drainLateReply();

    std::unique_ptr<WordPort> m_port;
    LinkTiming m_timing;
    std::vector<uint8_t> m_unanswered; // the last request, while its answer may still come
};

} // namespace ravlok::link
