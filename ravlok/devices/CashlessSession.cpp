#include "devices/CashlessSession.h"

#include "devices/Bytes.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace ravlok::devices {
namespace {

// Command offsets from the reader's address (POLL is at +2 for readers).
constexpr uint8_t kReset = 0;
constexpr uint8_t kSetup = 1;
constexpr uint8_t kPoll = 2;
constexpr uint8_t kVend = 3;
constexpr uint8_t kReader = 4;
constexpr uint8_t kRevalue = 5;
constexpr uint8_t kExpansion = 7;
constexpr uint8_t kJustReset = 0x00;
constexpr size_t kMaxPollReply = 35; // a whole block less its CHK: messages fill it

// Sub-commands.
constexpr uint8_t kVendRequest = 0x00;
constexpr uint8_t kVendCancel = 0x01;
constexpr uint8_t kVendSuccess = 0x02;
constexpr uint8_t kVendFailure = 0x03;
constexpr uint8_t kSessionComplete = 0x04;
constexpr uint8_t kCashSale = 0x05;
constexpr uint8_t kReaderDisable = 0x00;
constexpr uint8_t kReaderEnable = 0x01;
constexpr uint8_t kReaderCancel = 0x02;
constexpr uint8_t kRevalueRequest = 0x00;
constexpr uint8_t kRevalueLimit = 0x01;
constexpr uint8_t kTimeDate = 0x03;

constexpr uint32_t kUnknownFunds = 0xFFFF;
constexpr uint32_t kToken = 0xFFFF;
constexpr uint8_t kRefundError = 0xC; // MALFUNCTION high nibble: a refund failed, credit lost
constexpr auto kDefaultResponseTime = std::chrono::seconds(5);
constexpr uint16_t kUnknownMax = 0xFFFF;
constexpr uint16_t kUnknownMin = 0x0000;
constexpr int kEnableChecks = 3; // POLLs after a lost answer to READER ENABLE

uint8_t hi(unsigned v) {
    return static_cast<uint8_t>(v >> 8);
}
uint8_t lo(unsigned v) {
    return static_cast<uint8_t>(v);
}
uint8_t bcd(int v) {
    return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10);
}

bool inSession(ReaderState s) {
    return s == ReaderState::Session || s == ReaderState::VendRequested ||
           s == ReaderState::VendApproved || s == ReaderState::VendDenied ||
           s == ReaderState::Ending || s == ReaderState::Revalue;
}

uint64_t micros(std::chrono::milliseconds t) {
    return static_cast<uint64_t>(t.count()) * 1000;
}

} // namespace

CashlessSession::CashlessSession(int reader, link::MdbLink& link, Ledger& ledger)
    : DeviceSession(reader == 0 ? kFirstAddress : kSecondAddress,
                    reader == 0 ? "cashless reader" : "cashless reader 2",
                    Commands{kReset, kPoll, kJustReset, kMaxPollReply}, link, ledger),
      m_reader(reader) {
    link.setNonResponseTime(address(), kDefaultResponseTime);
}

std::chrono::milliseconds CashlessSession::responseTime() const {
    return std::max<std::chrono::milliseconds>(
        kDefaultResponseTime, std::chrono::seconds(m_haveSetup ? m_config.maxResponseSeconds : 0));
}

bool CashlessSession::isJustReset(std::span<const uint8_t> reply) const {
    for (const ReaderMessage& m : decodeReaderReply(reply, format()))
        if (m.kind == ReaderMessageKind::JustReset)
            return true;
    return false;
}

int CashlessSession::initialise() {
    // Whatever session there was ended with the reader's reset.
    settleSession();
    m_state = ReaderState::Inactive;
    m_lastMalfunction = -1;
    m_disablePending = false;
    m_inSetup = true;
    struct SetupScope {
        bool& flag;
        ~SetupScope() { flag = false; }
    } scope{m_inSetup};

    m_haveSetup = false;
    m_level = 1;
    m_badSetupReply = false;
    const int configs = seen(ReaderMessageKind::Config);
    int r = send(kSetup, setupConfigData(kMasterLevel), link::Repeat::Safe);
    if (r == MDB_OK)
        r = awaitMessage(ReaderMessageKind::Config, configs);
    if (r != MDB_OK)
        return r;
    m_level = std::min(kMasterLevel, m_config.level);
    m_haveSetup = true;
    link().setNonResponseTime(address(), responseTime());

    const std::optional<uint16_t> maxPrice =
        m_prices.max ? m_config.scaled(*m_prices.max) : std::nullopt;
    const std::optional<uint16_t> minPrice =
        m_prices.min ? m_config.scaled(*m_prices.min) : std::nullopt;
    r = send(kSetup,
             setupPricesData(maxPrice.value_or(kUnknownMax), minPrice.value_or(kUnknownMin)),
             link::Repeat::Safe);
    const int identities = seen(ReaderMessageKind::PeripheralId);
    if (r == MDB_OK)
        r = send(kExpansion, requestIdData(), link::Repeat::Safe);
    if (r == MDB_OK)
        r = awaitMessage(ReaderMessageKind::PeripheralId, identities);
    if (r != MDB_OK)
        return r;
    m_enabledOptions = 0;
    if (m_level >= 3 && m_identity.hasOptions) {
        // We use none of the options (32-bit money, always idle, ...): every one stays off.
        r = send(kExpansion, optionEnableData(m_enabledOptions), link::Repeat::Safe);
        if (r != MDB_OK)
            return r;
    }
    m_state = ReaderState::Disabled;
    if (isOpen() && m_enabled) {
        r = send(kReader, {kReaderEnable}, link::Repeat::Safe);
        if (r == MDB_OK)
            m_state = ReaderState::Enabled;
    }
    return r;
}

int CashlessSession::send(uint8_t offset, const std::vector<uint8_t>& data, link::Repeat repeat,
                          link::Outcome* outcome) {
    const link::Exchange ex = command(offset, std::span<const uint8_t>(data), repeat);
    if (outcome)
        *outcome = ex.outcome;
    if (ex.outcome == link::Outcome::Data) {
        take(ex.data); // a direct answer: the same messages as on a later POLL
        return MDB_OK;
    }
    return link::resultOf(ex.outcome);
}

int CashlessSession::awaitMessage(ReaderMessageKind kind, int before) {
    // The answer came directly, or comes on a later POLL: the reader ACKs, then may stay silent
    // up to its response time. The set-up waits no longer than the default, whatever the reader
    // claims: a call must end.
    const auto limit = std::min<std::chrono::milliseconds>(responseTime(), kDefaultResponseTime);
    const uint64_t deadline = link().now() + micros(limit);
    const std::string name(readerMessageName(kind));
    while (seen(kind) <= before) {
        if (m_badSetupReply)
            return fail(MDB_ERR_PROTOCOL, name + " could not be read");
        if (link().now() >= deadline)
            return fail(MDB_ERR_NO_RESPONSE, "no " + name + " came within its response time");
        const link::Exchange ex = command(kPoll);
        if (ex.outcome == link::Outcome::Disconnected)
            return fail(MDB_ERR_IO, "the line to the bus interface failed during its set-up");
        if (ex.outcome == link::Outcome::Data)
            take(ex.data);
        else
            std::this_thread::sleep_for(m_awaitInterval);
    }
    return MDB_OK;
}

void CashlessSession::take(std::span<const uint8_t> reply) {
    bool malfunction = false;
    for (const ReaderMessage& m : decodeReaderReply(reply, format())) {
        malfunction = malfunction || m.kind == ReaderMessageKind::Malfunction;
        ++m_seen[static_cast<size_t>(m.kind)];
        handle(m);
    }
    if (!malfunction)
        m_lastMalfunction = -1; // a lasting error that is gone; the next report is news
}

void CashlessSession::handle(const ReaderMessage& m) {
    switch (m.kind) {
    case ReaderMessageKind::JustReset:
        if (!m_inSetup)
            readerRestarted(m);
        return;
    case ReaderMessageKind::Config:
        if (const auto c = parseReaderConfig(m.bytes)) {
            m_config = *c;
        } else {
            --m_seen[static_cast<size_t>(m.kind)];
            m_badSetupReply = m_inSetup;
        }
        if (!m_inSetup)
            queue(m, false);
        return;
    case ReaderMessageKind::PeripheralId:
        if (const auto id = parseReaderIdentity(m.bytes)) {
            m_identity = *id;
        } else {
            --m_seen[static_cast<size_t>(m.kind)];
            m_badSetupReply = m_inSetup;
        }
        if (!m_inSetup)
            queue(m, false);
        return;
    case ReaderMessageKind::BeginSession: {
        const std::optional<Money> funds =
            m.value == kUnknownFunds ? std::nullopt : std::optional(m_config.money(m.value));
        if (inSession(m_state)) {
            // Our ACK did not reach it and it said it again: the same session, not a second
            // one. The funds are replaced, never added.
            m_funds = funds;
            queue(m, false, CSL_STATUS_REPEAT);
            return;
        }
        m_state = ReaderState::Session;
        m_funds = funds;
        m_cancelRequested = false;
        m_vendEnded = false;
        queue(m, false);
        return;
    }
    case ReaderMessageKind::SessionCancel:
        if (inSession(m_state))
            m_cancelRequested = true;
        queue(m, false);
        completeIfCancelled();
        return;
    case ReaderMessageKind::VendApproved:
        if (m_state == ReaderState::VendRequested && m_vend && !m_vend->approved) {
            m_vend->approved = true;
            m_vend->amount = m.value;
            m_state = ReaderState::VendApproved;
            queue(m, false);
        } else {
            queue(m, false, CSL_STATUS_REPEAT); // already approved: no second product
        }
        return;
    case ReaderMessageKind::VendDenied:
        if (m_state == ReaderState::VendRequested && m_vend && !m_vend->approved) {
            ledger().cashlessDenied(m_reader);
            m_statChanged = true;
            m_vend.reset();
            m_state = ReaderState::VendDenied;
            queue(m, true);
            completeIfCancelled();
        } else {
            queue(m, false, CSL_STATUS_REPEAT);
        }
        return;
    case ReaderMessageKind::EndSession:
        if (inSession(m_state)) {
            const bool counted = m_vend.has_value();
            settleSession(); // a vend it approved and then ended without us counts as sold
            afterSession();
            queue(m, counted);
        } else {
            queue(m, false, CSL_STATUS_REPEAT);
        }
        return;
    case ReaderMessageKind::Malfunction:
        if ((m.readerError >> 4) == kRefundError && m_refundPending) {
            m_refundPending = false;
            ledger().cashlessRefundError(m_reader);
            m_statChanged = true;
            queue(m, true);
        } else if (m.readerError != m_lastMalfunction) {
            queue(m, false); // a lasting error comes with every POLL: report it once
        }
        m_lastMalfunction = m.readerError;
        return;
    case ReaderMessageKind::OutOfSequence:
        if (!m_inSetup)
            outOfSequence(m);
        return;
    case ReaderMessageKind::RevalueApproved:
        if (m_state == ReaderState::Revalue && m_revalue) {
            ledger().cashlessRevalued(m_reader, *m_revalue);
            m_statChanged = true;
            m_revalue.reset();
            m_state = ReaderState::Session;
            queue(m, true);
        } else {
            queue(m, false, CSL_STATUS_REPEAT);
        }
        return;
    case ReaderMessageKind::RevalueDenied:
        if (m_state == ReaderState::Revalue) {
            m_revalue.reset();
            m_state = ReaderState::Session;
        }
        queue(m, false);
        return;
    case ReaderMessageKind::TimeRequest:
        queue(m, false);
        answerTimeRequest();
        return;
    default:
        queue(m, false);
        return;
    }
}

void CashlessSession::readerRestarted(const ReaderMessage& m) {
    // It restarted on its own: the session is over at the reader. Set it up again (that
    // settles the vend in progress) and send the enable the user had given.
    const int r = restarted();
    queue(m, m_statChanged);
    if (r != MDB_OK)
        queueError(r, "it restarted and its set-up failed");
}

void CashlessSession::outOfSequence(const ReaderMessage& m) {
    // The reader and we disagree about the session's step: only a RESET brings us together.
    queue(m, false);
    const int r = start();
    if (r != MDB_OK)
        queueError(r, "reset after COMMAND OUT OF SEQUENCE failed");
    else
        queueState(CSL_STATUS_JUST_RESET);
}

void CashlessSession::settleSession() {
    if (m_vend) {
        if (m_vend->approved) {
            bookSold();
        } else {
            ledger().cashlessDenied(m_reader);
            m_statChanged = true;
        }
    }
    m_vend.reset();
    m_revalue.reset();
    m_funds.reset();
    m_cancelRequested = false;
    m_refundPending = false;
}

void CashlessSession::bookSold() {
    if (!m_vend || !m_vend->approved)
        return;
    const bool token = m_vend->amount == kToken;
    ledger().cashlessVend(m_reader, token ? Money() : m_config.money(m_vend->amount), token);
    m_statChanged = true;
    m_vend.reset();
}

void CashlessSession::afterSession() {
    m_vendEnded = false;
    m_funds.reset();
    m_vend.reset();
    m_revalue.reset();
    m_cancelRequested = false;
    m_state = m_enabled && !m_disablePending ? ReaderState::Enabled : ReaderState::Disabled;
    m_disablePending = false;
}

void CashlessSession::completeIfCancelled() {
    if (m_cancelRequested &&
        (m_state == ReaderState::Session || m_state == ReaderState::VendDenied))
        sessionComplete();
}

void CashlessSession::checkDeadlines() {
    const uint64_t now = link().now();
    if (m_state == ReaderState::VendRequested && m_vend && m_vend->heard &&
        now >= m_vend->deadlineUs) {
        if (!m_vend->cancelSent) {
            // No approval within its response time: call the vend off, so that the reader
            // refunds what it may have taken. VEND DENIED ends it.
            cancelVend();
            return;
        }
        queueError(MDB_ERR_NO_RESPONSE, "neither approval nor denial came; the reader is reset");
        const int r = start();
        if (r == MDB_OK)
            queueState(CSL_STATUS_JUST_RESET);
        return;
    }
    if ((m_state == ReaderState::Ending || m_state == ReaderState::Revalue) &&
        now >= m_endDeadlineUs) {
        const bool ending = m_state == ReaderState::Ending;
        queueError(MDB_ERR_NO_RESPONSE, std::string(ending ? "END SESSION did not come"
                                                           : "the revalue was not answered") +
                                            "; the reader is reset");
        const int r = start();
        if (r == MDB_OK)
            queueState(CSL_STATUS_JUST_RESET);
    }
}

void CashlessSession::answerTimeRequest() {
    if (m_level < 2)
        return;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char week[4] = {};
    std::strftime(week, sizeof week, "%V", &tm);
    const int weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday; // 1 = Monday
    const std::vector<uint8_t> data{kTimeDate,
                                    bcd(tm.tm_year % 100),
                                    bcd(tm.tm_mon + 1),
                                    bcd(tm.tm_mday),
                                    bcd(tm.tm_hour),
                                    bcd(tm.tm_min),
                                    bcd(tm.tm_sec),
                                    bcd(weekday),
                                    bcd(std::atoi(week)),
                                    static_cast<uint8_t>(tm.tm_isdst > 0 ? 1 : 0),
                                    0xFF}; // holidays: not known here
    send(kExpansion, data, link::Repeat::Safe);
}

void CashlessSession::addApproval(TCashlessPoll& record) const {
    if (m_state != ReaderState::VendApproved || !m_vend || !m_vend->approved)
        return;
    if (m_vend->amount == kToken)
        record.Token = -1;
    else
        record.Amount = static_cast<float>(m_config.money(m_vend->amount).toCurrency());
}

void CashlessSession::queue(const ReaderMessage& m, bool counts, uint32_t extra) {
    TCashlessPoll record = toCashlessPoll(m, m_state, m_funds, m_config);
    record.Status |= extra;
    if (m.kind != ReaderMessageKind::VendApproved && m.kind != ReaderMessageKind::RevalueLimit)
        addApproval(record);
    std::string detail;
    if (m.kind == ReaderMessageKind::Unknown)
        detail = withName("a message it cannot place (code " + hexByte(m.bytes[0]) + ")");
    m_records.push(record, CSL_POLL_EVENT | (counts ? CSL_POLL_STAT : 0), std::move(detail));
}

void CashlessSession::queueError(int code, std::string why, bool gone) {
    const uint32_t status = CSL_STATUS_ERROR | (gone ? CSL_STATUS_NO_RESPONSE : 0);
    TCashlessPoll record = cashlessStateRecord(status, m_state, m_funds, code);
    addApproval(record);
    m_records.push(record, CSL_POLL_EVENT, withName(why));
}

bool CashlessSession::moneyUnsettled() const {
    return m_state == ReaderState::VendRequested || m_state == ReaderState::VendApproved ||
           m_state == ReaderState::Revalue;
}

void CashlessSession::onPollFailure(const PollFailure& f) {
    queueError(f.code, f.why, f.gone);
}

void CashlessSession::queueState(uint32_t status) {
    TCashlessPoll record = cashlessStateRecord(status, m_state, m_funds);
    addApproval(record);
    m_records.push(record, CSL_POLL_EVENT | (m_statChanged ? CSL_POLL_STAT : 0));
}

int CashlessSession::requireState(const char* what, std::initializer_list<ReaderState> allowed) {
    if (!isOpen())
        return fail(MDB_ERR_DEVICE_NOT_OPEN, "it is not open (OpenCashless)");
    if (std::find(allowed.begin(), allowed.end(), m_state) != allowed.end())
        return MDB_OK;
    return fail(MDB_ERR_SESSION_STATE, std::string(what) + " is not allowed while the session is " +
                                           readerStateName(m_state));
}

int CashlessSession::closed() {
    int r = MDB_OK;
    if (m_state != ReaderState::Inactive && m_state != ReaderState::Disabled) {
        r = send(kReader, {kReaderDisable}, link::Repeat::Safe);
        if (r == MDB_OK) {
            if (inSession(m_state))
                m_disablePending = true; // it finishes the session first
            else
                m_state = ReaderState::Disabled;
        }
    }
    m_enabled = false;
    return r;
}

int CashlessSession::reset() {
    if (!isOpen())
        return fail(MDB_ERR_DEVICE_NOT_OPEN, "it is not open (OpenCashless)");
    const int r = start();
    return r == MDB_OK ? r : fail(r, "RESET and its set-up failed");
}

int CashlessSession::info(TCashlessInfo& out) {
    if (!m_haveSetup)
        return fail(MDB_ERR_NO_RESPONSE, "it has not been set up (no READER CONFIG DATA)");
    out = toCashlessInfo(m_config, m_identity, m_level, m_enabledOptions, m_prices);
    return MDB_OK;
}

int CashlessSession::setPrices(std::optional<Money> max, std::optional<Money> min) {
    if (max && min && *min > *max)
        return MDB_ERR_BAD_ARGUMENT;
    if (m_state == ReaderState::VendRequested || m_state == ReaderState::VendApproved ||
        m_state == ReaderState::Ending || m_state == ReaderState::Revalue)
        return MDB_ERR_SESSION_STATE; // SETUP in the middle of a vend is out of sequence
    std::optional<uint16_t> maxScaled, minScaled;
    if (m_haveSetup) {
        maxScaled = max ? m_config.scaled(*max) : std::nullopt;
        minScaled = min ? m_config.scaled(*min) : std::nullopt;
        if ((max && !maxScaled) || (min && !minScaled))
            return MDB_ERR_BAD_ARGUMENT; // not a whole number of the reader's scale
    }
    m_prices = {max, min};
    if (!m_haveSetup || state() != State::Ready)
        return MDB_OK; // sent with the next set-up
    return send(kSetup,
                setupPricesData(maxScaled.value_or(kUnknownMax), minScaled.value_or(kUnknownMin)),
                link::Repeat::Safe);
}

int CashlessSession::enable(bool on) {
    if (const int r =
            requireState("READER ENABLE/DISABLE",
                         {ReaderState::Disabled, ReaderState::Enabled, ReaderState::Session,
                          ReaderState::VendRequested, ReaderState::VendApproved,
                          ReaderState::VendDenied, ReaderState::Ending, ReaderState::Revalue}))
        return r;
    if (on && inSession(m_state))
        return fail(MDB_ERR_SESSION_STATE,
                    "READER ENABLE during a session: it takes a card already");
    // Sent again only when nothing shows that it took the first: an enabled reader may have
    // read a card meanwhile, and READER ENABLE in its session would be out of sequence.
    link::Outcome o = link::Outcome::Timeout;
    const std::vector<uint8_t> data{on ? kReaderEnable : kReaderDisable};
    int r = send(kReader, data, link::Repeat::MovesMoney, &o);
    if (o == link::Outcome::Timeout || o == link::Outcome::Garbage ||
        o == link::Outcome::BadChecksum) {
        // A late answer can take the place of the first POLL's, so one quiet POLL proves
        // nothing: a few, and a card that came settles it.
        bool lineFailed = false;
        for (int i = 0; i < kEnableChecks && !inSession(m_state) && !lineFailed; ++i)
            lineFailed = pollOnce().lineFailed;
        if (inSession(m_state))
            r = MDB_OK; // a card came: it was enabled
        else if (!lineFailed)
            r = send(kReader, data, link::Repeat::Safe); // an enabled reader takes a repeat
    }
    if (r != MDB_OK)
        return r;
    m_enabled = on;
    if (inSession(m_state))
        m_disablePending = !on; // a disable takes effect when the session ends
    else
        m_state = on ? ReaderState::Enabled : ReaderState::Disabled;
    return MDB_OK;
}

int CashlessSession::cancel() {
    if (const int r = requireState("READER CANCEL", {ReaderState::Enabled}))
        return r;
    return send(kReader, {kReaderCancel}, link::Repeat::Safe); // CANCELLED directly or on POLL
}

int CashlessSession::requestVend(Money price, int item) {
    if (isOpen())
        pollOwedRetry(); // its messages may end the session before the request goes
    if (const int r = requireState("VEND REQUEST", {ReaderState::Session, ReaderState::VendDenied}))
        return r;
    if (m_cancelRequested)
        return fail(MDB_ERR_SESSION_STATE,
                    "VEND REQUEST is not allowed: the reader asked to end the session");
    if (m_vendEnded && !(m_config.options & ReaderConfig::kMultivend))
        return fail(MDB_ERR_SESSION_STATE,
                    "a second VEND REQUEST in one session: this reader allows one vend per "
                    "session (no multivend); complete the session first");
    const std::optional<uint16_t> p = m_config.scaled(price);
    if (!p || item < 0 || item > 0xFFFF)
        return MDB_ERR_BAD_ARGUMENT;
    Vend vend;
    vend.price = price;
    vend.item = item;
    vend.request = {kVendRequest, hi(*p), lo(*p), hi(static_cast<unsigned>(item)),
                    lo(static_cast<unsigned>(item))};
    m_vend = std::move(vend);
    m_state = ReaderState::VendRequested;
    return sendVendRequest(link::Repeat::UntilHeard);
}

int CashlessSession::sendVendRequest(link::Repeat repeat) {
    // Repeated, the same bytes, for as long as nothing came back: a reader counts a command once
    // it has answered it. Once anything came back (an ACK, the approval, even a garbled reply)
    // it is never sent again: the approval or denial comes on POLL, and VEND CANCEL goes once
    // the response time is over.
    link::Outcome o = link::Outcome::Timeout;
    const std::vector<uint8_t> request = m_vend->request; // a message on the way may end the vend
    const int r = send(kVend, request, repeat, &o);
    if (o == link::Outcome::Nak && m_state == ReaderState::VendRequested) {
        m_vend.reset(); // refused: nothing happened
        m_state = ReaderState::Session;
    } else if (m_vend && o != link::Outcome::Timeout && o != link::Outcome::Disconnected) {
        m_vend->heard = true;
        m_vend->deadlineUs = link().now() + micros(responseTime());
    }
    return r;
}

int CashlessSession::cancelVend() {
    if (const int r = requireState("VEND CANCEL", {ReaderState::VendRequested}))
        return r;
    if (!m_vend->heard)
        return fail(MDB_ERR_SESSION_STATE,
                    "the VEND REQUEST has not been answered yet; it goes again until the reader "
                    "answers it, and only then can it be cancelled");
    m_vend->cancelSent = true;
    m_vend->deadlineUs = link().now() + micros(responseTime());
    return send(kVend, {kVendCancel}, link::Repeat::Safe); // VEND DENIED directly or on POLL
}

int CashlessSession::vendSuccess(int item) {
    if (const int r = requireState("VEND SUCCESS", {ReaderState::VendApproved}))
        return r;
    if (item < 0 || item > 0xFFFF)
        return MDB_ERR_BAD_ARGUMENT;
    // The product is out: the vend is sold, whatever becomes of the answer. A repeat that the
    // reader takes for out of sequence ends in a reset, which counts as success as well.
    bookSold();
    m_vendEnded = true;
    m_state = ReaderState::Session;
    const int r = send(
        kVend, {kVendSuccess, hi(static_cast<unsigned>(item)), lo(static_cast<unsigned>(item))},
        link::Repeat::Safe);
    completeIfCancelled();
    return r;
}

int CashlessSession::vendFailure() {
    if (const int r = requireState("VEND FAILURE", {ReaderState::VendApproved}))
        return r;
    // It must arrive before anything else: a reset now would count the vend as sold.
    const int r = send(kVend, {kVendFailure}, link::Repeat::Safe);
    if (r != MDB_OK)
        return r; // still approved: send it again
    ledger().cashlessFailed(m_reader);
    m_statChanged = true;
    m_refundPending = (m_config.options & ReaderConfig::kRefunds) != 0;
    m_vend.reset();
    m_vendEnded = true;
    m_state = ReaderState::Session;
    completeIfCancelled();
    return MDB_OK;
}

int CashlessSession::sessionComplete() {
    if (const int r =
            requireState("SESSION COMPLETE", {ReaderState::Session, ReaderState::VendDenied}))
        return r;
    const ReaderState before = m_state;
    m_state = ReaderState::Ending;
    m_endDeadlineUs = link().now() + micros(responseTime());
    link::Outcome o = link::Outcome::Timeout;
    const int r = send(kVend, {kSessionComplete}, link::Repeat::Safe, &o); // END SESSION
    if (o == link::Outcome::Nak && m_state == ReaderState::Ending)
        m_state = before;
    return r;
}

int CashlessSession::cashSale(Money price, int item) {
    if (const int r = requireState("CASH SALE", {ReaderState::Disabled, ReaderState::Enabled}))
        return r;
    if (!(m_config.options & ReaderConfig::kCashSale))
        return MDB_ERR_UNSUPPORTED;
    const std::optional<uint16_t> p = m_config.scaled(price);
    if (!p || item < 0 || item > 0xFFFF)
        return MDB_ERR_BAD_ARGUMENT;
    link::Outcome o = link::Outcome::Timeout;
    const int r = send(kVend,
                       {kCashSale, hi(*p), lo(*p), hi(static_cast<unsigned>(item)),
                        lo(static_cast<unsigned>(item))},
                       link::Repeat::MovesMoney, &o);
    // Not sent again after a lost answer: the reader may have counted it, and its audit would
    // count it twice. The library counts what the reader acknowledged.
    if (o == link::Outcome::Ack) {
        ledger().cashlessCashSale(m_reader, price);
        m_statChanged = true;
    }
    return r == MDB_OK && o != link::Outcome::Ack ? MDB_ERR_PROTOCOL : r;
}

int CashlessSession::requestRevalueLimit() {
    if (const int r = requireState("REVALUE LIMIT REQUEST", {ReaderState::Session}))
        return r;
    if (m_level < 2)
        return MDB_ERR_UNSUPPORTED;
    return send(kRevalue, {kRevalueLimit}, link::Repeat::Safe); // LIMIT AMOUNT or DENIED
}

int CashlessSession::revalue(Money amount) {
    if (const int r = requireState("REVALUE REQUEST", {ReaderState::Session}))
        return r;
    if (m_level < 2)
        return MDB_ERR_UNSUPPORTED;
    const std::optional<uint16_t> a = m_config.scaled(amount);
    if (!a || *a == 0)
        return MDB_ERR_BAD_ARGUMENT;
    m_revalue = amount;
    m_state = ReaderState::Revalue;
    m_endDeadlineUs = link().now() + micros(responseTime());
    link::Outcome o = link::Outcome::Timeout;
    // Money moves: not sent twice; the answer comes on POLL after a lost one.
    const int r = send(kRevalue, {kRevalueRequest, hi(*a), lo(*a)}, link::Repeat::MovesMoney, &o);
    if (o == link::Outcome::Nak && m_state == ReaderState::Revalue) {
        m_revalue.reset();
        m_state = ReaderState::Session;
    }
    return r;
}

int32_t CashlessSession::poll() {
    if (!isOpen()) {
        TCashlessPoll p =
            cashlessStateRecord(CSL_STATUS_ERROR, m_state, m_funds, MDB_ERR_DEVICE_NOT_OPEN);
        m_records.setLast({p, CSL_POLL_EVENT, withName("it is not open (OpenCashless)")});
        return CSL_POLL_EVENT;
    }
    if (m_records.empty() && state() == State::Ready)
        checkDeadlines(); // an answer that never came
    if (m_records.empty() && m_state == ReaderState::VendRequested && m_vend && !m_vend->heard) {
        // Nothing came back for the VEND REQUEST yet: it goes again in place of the POLL.
        if (sendVendRequest(link::Repeat::Once) == MDB_ERR_NO_RESPONSE && link().isGone(address()))
            queueError(MDB_ERR_NO_RESPONSE,
                       "silent for longer than its non-response time; the VEND REQUEST goes "
                       "again until it answers",
                       true);
    } else if (m_records.empty()) {
        pollDevice(); // recovery for a reader that is not Ready, else one POLL
    }
    TCashlessPoll none = cashlessStateRecord(0, m_state, m_funds);
    addApproval(none);
    int32_t result = m_records.next({none, 0, {}}).result;
    if (m_statChanged)
        result |= CSL_POLL_STAT;
    m_statChanged = false;
    return result;
}

std::unique_ptr<DeviceSession> makeFirstCashlessSession(link::MdbLink& link, Ledger& ledger) {
    return std::make_unique<CashlessReader<1>>(link, ledger);
}

std::unique_ptr<DeviceSession> makeSecondCashlessSession(link::MdbLink& link, Ledger& ledger) {
    return std::make_unique<CashlessReader<2>>(link, ledger);
}

} // namespace ravlok::devices
