#pragma once

#include "Ravlok32.h"
#include "devices/CashlessPoll.h"
#include "devices/CashlessRecords.h"
#include "devices/CashlessSetup.h"
#include "devices/DeviceSession.h"
#include "devices/PollRecords.h"

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ravlok::devices {

// The master's side of a cashless reader at 0x10 or 0x60: the set-up, the session's steps
// (vend, cash sale, revalue) and the reader's messages turned into statistics and a queue of
// events for the window.
//
// A vend is counted once: as sold when VEND SUCCESS goes out (the product is out, whatever
// became of the answer) or when the reader restarts after approving it (its reset counts as
// success); as denied on VEND DENIED; as failed on VEND FAILURE. A message the reader repeats
// because our ACK did not reach it changes nothing the second time. VEND REQUEST goes again, the
// same bytes, only while nothing at all came back for it; once anything did, the approval is
// waited for on POLL, and VEND CANCEL goes out when none came within the reader's response time.
// No RESET reaches a reader while a vend or a revalue is open.
class CashlessSession : public DeviceSession {
public:
    static constexpr uint8_t kFirstAddress = 0x10;
    static constexpr uint8_t kSecondAddress = 0x60;
    static constexpr int kMasterLevel = 3;

    // reader: 0 for 0x10, 1 for 0x60.
    CashlessSession(int reader, link::MdbLink& link, Ledger& ledger);

    std::string manufacturerCode() const override { return m_identity.manufacturer; }
    int reader() const { return m_reader; }

    // open() and close() are DeviceSession's: open leaves the reader disabled until enable();
    // close sends READER DISABLE (a session in progress runs to its end at the reader first).
    int reset();

    int info(TCashlessInfo& out);
    int setPrices(std::optional<Money> max, std::optional<Money> min);
    int enable(bool on);
    int cancel(); // READER CANCEL, while idle
    int requestVend(Money price, int item);
    int cancelVend();
    int vendSuccess(int item);
    int vendFailure();
    int sessionComplete();
    int cashSale(Money price, int item);
    int requestRevalueLimit();
    int revalue(Money amount);

    // One event per call: the next queued one, else the messages of a fresh POLL. Returns
    // CSL_POLL_* bits.
    int32_t poll();
    const TCashlessPoll& lastPoll() const { return m_records.last(); }
    const std::string& lastPollDetail() const { return m_records.lastDetail(); }

    ReaderState readerState() const { return m_state; }
    // The pause between POLLs while an answer is awaited during the set-up (tests: 0).
    void setAwaitInterval(std::chrono::milliseconds t) { m_awaitInterval = t; }
    const ReaderConfig& config() const { return m_config; }
    size_t queuedEvents() const { return m_records.size(); }

protected:
    int initialise() override;
    int opened() override { return MDB_OK; } // disabled until the window enables it
    int closed() override;
    void forgetRecords() override { m_records.clear(); }
    void onPollReply(std::span<const uint8_t> reply) override { take(reply); }
    void onPollAck() override { m_lastMalfunction = -1; }
    void onRecovered() override { queueState(CSL_STATUS_JUST_RESET); }
    void onPollFailure(const PollFailure& failure) override;
    // A vend requested or approved, or a revalue, not yet ended: a RESET now would book it.
    bool moneyUnsettled() const override;
    bool isJustReset(std::span<const uint8_t> reply) const override;

private:
    struct Vend {
        Money price;
        int item = 0;
        uint32_t amount = 0;          // as approved, scaled
        std::vector<uint8_t> request; // VEND REQUEST's data, for a repeat of the same bytes
        bool heard = false;           // something came back for it
        bool approved = false;
        bool cancelSent = false;
        bool failureSent = false;
        uint64_t deadlineUs = 0; // when to give up waiting for the approval
    };

    ReaderFormat format() const { return {m_level, 0}; }
    std::chrono::milliseconds responseTime() const;
    int sendVendRequest(link::Repeat repeat);
    // Sends a command and takes the messages of a direct answer. An MDB_* code.
    int send(uint8_t offset, const std::vector<uint8_t>& data, link::Repeat repeat,
             link::Outcome* outcome = nullptr);
    // How many messages of a kind have come so far (config and identity: parsed ones).
    int seen(ReaderMessageKind kind) const { return m_seen[static_cast<size_t>(kind)]; }
    // POLLs until more than `before` messages of the kind came, or the reader's response time
    // ran out (MDB_ERR_NO_RESPONSE).
    int awaitMessage(ReaderMessageKind kind, int before);
    void take(std::span<const uint8_t> reply);
    void handle(const ReaderMessage& m);
    void readerRestarted(const ReaderMessage& m);
    void outOfSequence(const ReaderMessage& m);
    // The session is over without its last steps (RESET, JUST RESET): an approved vend the
    // reader charged counts as sold, one not yet approved as denied.
    void settleSession();
    void bookSold();
    void afterSession(); // the session ended: back to idle, or disabled if asked meanwhile
    void completeIfCancelled();
    void checkDeadlines();
    void answerTimeRequest();
    void queue(const ReaderMessage& m, bool counts, uint32_t extra = 0);
    // Every record while a vend is approved carries its amount, so the state reads whole.
    void addApproval(TCashlessPoll& record) const;
    void queueError(int code, std::string why, bool gone = false);
    void queueState(uint32_t status);
    // MDB_OK at one of the allowed steps; else the code, with the step in the text.
    int requireState(const char* what, std::initializer_list<ReaderState> allowed);

    int m_reader;
    ReaderConfig m_config;
    ReaderIdentity m_identity;
    bool m_haveSetup = false;
    int m_level = 1;
    uint32_t m_enabledOptions = 0;
    PriceRange m_prices;
    bool m_enabled = false;        // the user's choice; sent again after a restart
    bool m_disablePending = false; // READER DISABLE during a session: disabled once it ends
    bool m_cancelRequested = false;
    bool m_vendEnded = false; // a vend of this session was sold or failed
    bool m_refundPending = false;
    bool m_inSetup = false;
    bool m_badSetupReply = false;
    std::array<int, static_cast<size_t>(ReaderMessageKind::Unknown) + 1> m_seen{};
    uint64_t m_endDeadlineUs = 0;
    int m_lastMalfunction = -1;
    std::chrono::milliseconds m_awaitInterval{5};

    ReaderState m_state = ReaderState::Inactive;
    std::optional<Money> m_funds;
    std::optional<Vend> m_vend;
    std::optional<Money> m_revalue;

    // Result CSL_POLL_EVENT, with CSL_POLL_STAT where the statistics changed.
    PollRecords<TCashlessPoll> m_records;
    bool m_statChanged = false;
};

// The two readers as the api reaches them (withSession<T> wants an address and a name per type).
template <int Reader> class CashlessReader : public CashlessSession {
public:
    static constexpr uint8_t kAddress = Reader == 1 ? kFirstAddress : kSecondAddress;
    static constexpr const char* kName = Reader == 1 ? "cashless reader" : "cashless reader 2";
    static constexpr const char* kOpenOperation = "OpenCashless";
    CashlessReader(link::MdbLink& link, Ledger& ledger)
        : CashlessSession(Reader - 1, link, ledger) {}
};

std::unique_ptr<DeviceSession> makeFirstCashlessSession(link::MdbLink& link, Ledger& ledger);
std::unique_ptr<DeviceSession> makeSecondCashlessSession(link::MdbLink& link, Ledger& ledger);

} // namespace ravlok::devices
