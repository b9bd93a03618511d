/*
 * Checks the devices on an open bus against MDB's link, timing and session rules by sending raw
 * blocks and judging the replies. runConformance sends RESET to the addresses of its table and
 * runs a DeviceSuite on a device that answers. The suite's methods run in a fixed order and pass
 * results on through two members: the SETUP reply, which the length and field steps read, and the
 * list of replies, which the mode bit and block length rules go through. Steps that need control
 * of single words, or a clock on them, are skipped on a line that cannot give it.
 */
#include "checker/Conformance.h"

#include "checker/RawLine.h"
#include "checker/SetupRules.h"
#include "checker/Steps.h"

#include "devices/BillValidatorSetup.h"
#include "devices/CashlessSetup.h"
#include "devices/ChangerSetup.h"
#include "link/LinkTiming.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace velt::mdbcheck {

using ravlok::link::Word;
using std::chrono::microseconds;

namespace {

// What the suite needs to know of a device kind.
struct Kind {
    Device device;
    int busAddress;               // as the scan counts: MDB address / 8
    uint8_t address;              // MDB address
    // Added to address by at(): for the changer 0x08 + 3 gives the POLL block 0B.
    uint8_t poll;                 // POLL's offset
    uint8_t justReset;            // the POLL code of "just reset"
    std::vector<uint8_t> setup;   // SETUP's data after the command byte
    size_t setupLength;           // the SETUP reply's length
    // Empty where the device owns all eight commands at its address; foreignCommands then passes
    // without sending anything.
    std::vector<uint8_t> foreign; // offsets that are none of its commands
    // The readers have -1, as they never reach the disabled check: run() gives them outOfSequence
    // instead.
    int sampleType;               // a coin or bill type it knows, for the disabled check
};

// busAddress and address must agree, for instance 0x78 / 8 = 15, because the first is matched with
// --expect and the second goes out on the bus. The 03 in the readers' SETUP data is the level the
// master claims, on which identityAsk relies when it picks a length.
const Kind kKinds[] = {
    {Device::Changer, 1, 0x08, 3, 0x0B, {}, 23, {6}, 2},
    {Device::Reader, 2, 0x10, 2, 0x00, {0x00, 0x03, 0x00, 0x00, 0x00}, 8, {6}, -1},
    {Device::BillValidator, 6, 0x30, 3, 0x06, {}, 27, {}, 1},
    {Device::Reader2, 12, 0x60, 2, 0x00, {0x00, 0x03, 0x00, 0x00, 0x00}, 8, {6}, -1},
    {Device::CoinValidator, 15, 0x78, 3, 0x0B, {}, 23, {2, 5, 6}, 2},
};

// The limits come from the link layer, but the verdict and rule texts spell out 5 ms and 1 ms. A
// change to one has to be carried over to the other.
constexpr microseconds kResponse = ravlok::link::kBusTiming.response;
constexpr microseconds kInterByte = ravlok::link::kBusTiming.interByte;
constexpr int kTimedExchanges = 8;
// Bounds the wait for an answer that a device may hand to a later POLL, so a device that keeps
// sending ACK cannot hold up the suite.
constexpr int kPollsForEvents = 10;

// The rules, once each, as the steps cite them.
namespace rule {
const char* const kChecksum = "MDB link layer, blocks and the checksum: a data reply ends in a "
                              "CHK, the low 8 bits of the sum of its data bytes";
const char* const kModeBit = "MDB link layer, words: a peripheral sets the mode bit on the last "
                             "word it sends and on no other";
const char* const kRet = "MDB link layer, ACK, RET and NAK: after RET the device sends the same "
                         "reply again, word for word";
const char* const kUnacked = "MDB link layer, ACK, RET and NAK: POLL data that was not "
                             "acknowledged (NAK or no answer) comes again on the next POLL";
const char* const kBadChk = "MDB link layer, receiving: a block whose CHK is wrong is not carried "
                            "out; the device stays silent or sends NAK";
const char* const kForeign = "MDB addressing: a device answers only the commands it has at its "
                             "address; other devices' blocks are not its business";
const char* const kLengths = "MDB blocks: a reply has the length MDB gives its command, and no "
                             "block is longer than 36 words";
const char* const kFirstWord = "MDB timing: the first word of a reply starts within t-response, "
                               "5 ms after the master's block";
const char* const kGaps = "MDB timing: at most 1 ms between the words of one block";
const char* const kJustReset = "MDB initialisation: after RESET the next POLL reports \"just "
                               "reset\", and once acknowledged it is not reported again";
const char* const kDisabled = "MDB enables: a device with every type disabled takes no coin or "
                              "bill; what is offered comes back uncredited";
const char* const kOutOfSequence = "MDB cashless states: a command the reader's state does not "
                                   "allow gets COMMAND OUT OF SEQUENCE (0B), never an approval";
const char* const kNotMeasurable = "not measurable on this line";
} // namespace rule

// Avoids a double full stop: "silent" becomes "silent. Rule: ...", while a text that already ends
// in a stop gets just " Rule: ...".
std::string cite(const std::string& seen, const char* rule) {
    const bool stop = !seen.empty() && seen.back() == '.';
    return seen + (stop ? " Rule: " : ". Rule: ") + rule;
}

std::string hexByte(uint8_t b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
}

// Rounds for the reader, while the verdicts compare microseconds: 5004 us is shown as "5.00 ms"
// and is still over a limit of 5 ms.
std::string ms(microseconds t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f ms", static_cast<double>(t.count()) / 1000.0);
    return buf;
}

// One device's suite: the line, its facts and what the steps learnt on the way.
class DeviceSuite {
public:
    // Keeps references to all five arguments, so they have to outlive the suite.
    DeviceSuite(RawLine& line, const Kind& kind, const CheckOptions& options, Customer& customer,
                Steps& steps)
        : m_line(line), m_kind(kind), m_options(options), m_customer(customer), m_steps(steps) {}

    // The order matters. setupReply fills m_setup, which lengths and setupData read later. The
    // mode bit step inside it judges just the replies collected up to then. No step sends a
    // command that enables the device, which is what the out of sequence and disabled checks build
    // on. setupData works on the stored reply, so a RESET in between does not disturb it.
    void run() {
        justReset();
        unackedPollData();
        setupReply();
        retRepeats();
        lengths();
        badChecksum();
        foreignCommands();
        timing();
        if (m_kind.device == Device::Reader || m_kind.device == Device::Reader2)
            outOfSequence();
        else
            nothingWhileDisabled();
        setupData();
        // The bare address is offset 0, the RESET command. No POLL follows, so "just reset" is
        // left for the next master to collect.
        m_line.block({m_kind.address}); // leave it as after power-up
    }

private:
    // Puts the command byte in front of the data: for the reader at 0x10, at(1, {00, 03, 00, 00,
    // 00}) gives 11 00 03 00 00 00.
    std::vector<uint8_t> at(uint8_t offset, std::vector<uint8_t> data = {}) const {
        data.insert(data.begin(), static_cast<uint8_t>(m_kind.address + offset));
        return data;
    }
    // SETUP is offset 1 for all the kinds in the table, so Kind has no field for it.
    std::vector<uint8_t> setupBlock() const { return at(1, m_kind.setup); }
    // Wrapped around a call to the line, it files a copy of the reply in m_replies and hands the
    // reply on. An exchange sent without it escapes the mode bit and block length rules.
    RawReply seen(RawReply r) {
        m_replies.push_back(r);
        return r;
    }
    // RESET, and its answer.
    void reset() { seen(m_line.block(at(0))); }
    std::string resetCode() const { return hexByte(m_kind.justReset); }
    // isData() has to come first, as front() needs at least one data byte. Further events may
    // follow the code, but it must be the first byte.
    bool startsWithReset(const RawReply& r) const {
        return r.isData() && r.data().front() == m_kind.justReset;
    }

    void justReset() {
        m_steps.run("JUST RESET after RESET, and only once", [&] {
            reset();
            // Uses command(), so that the reply counts as acknowledged and a second "just reset"
            // is a fault of the device. block() would leave the answer to the caller, as in
            // unackedPollData.
            const RawReply first = seen(m_line.command(at(m_kind.poll)));
            if (!startsWithReset(first))
                return Verdict::fail(cite("after RESET the POLL brought " + first.text() +
                                              "; MDB wants \"just reset\" (" + resetCode() + ")",
                                          rule::kJustReset));
            // Polls three times, so that a code which comes back a little later is caught too.
            // Other events in these replies do not matter here.
            for (int i = 0; i < 3; ++i) {
                const RawReply again = seen(m_line.command(at(m_kind.poll)));
                if (startsWithReset(again))
                    return Verdict::fail(
                        cite("\"just reset\" (" + resetCode() +
                                 ") came again after it was acknowledged: " + again.text(),
                             rule::kJustReset));
            }
            return Verdict::pass(
                cite("POLL after RESET: " + first.text() + ", then not again", rule::kJustReset));
        });
    }

    void unackedPollData() {
        const std::string name = "POLL data not acknowledged comes again";
        if (!m_line.wordLevel())
            return m_steps.skip(name, "the interface acknowledges by itself: " +
                                          std::string(rule::kNotMeasurable));
        m_steps.run(name, [&] {
            // RESET makes sure there is something to report: the "just reset" code is the data
            // that is then left unacknowledged.
            reset();
            const RawReply first = seen(m_line.block(at(m_kind.poll)));
            if (!first.isData())
                return Verdict::skip("after RESET the POLL brought no data (" + first.text() +
                                     ") to withhold the ACK from");
            m_line.nak();
            const RawReply afterNak = seen(m_line.block(at(m_kind.poll)));
            // No answer at all this time: the next block comes instead.
            const RawReply afterSilence = seen(m_line.block(at(m_kind.poll)));
            // Ends the exchange before the verdicts, whichever way they go. Without this ACK the
            // device would rightly go on repeating the code into the steps that follow.
            if (afterSilence.isData())
                m_line.ack();
            // Compares whole words, so a changed CHK or mode bit counts as a difference just like
            // a changed data byte.
            if (afterNak.words != first.words)
                return Verdict::fail(cite("POLL brought " + first.text() +
                                              ", NAKed; the next POLL brought " + afterNak.text() +
                                              " where MDB wants the same data again",
                                          rule::kUnacked));
            if (afterSilence.words != first.words)
                return Verdict::fail(
                    cite("POLL brought " + first.text() + ", not answered; the next POLL brought " +
                             afterSilence.text() + " where MDB wants the same data again",
                         rule::kUnacked));
            return Verdict::pass(
                cite(first.text() + " came again after NAK and after silence", rule::kUnacked));
        });
    }

    // SETUP: its CHK and mode bits.
    void setupReply() {
        // Sent outside the steps and kept, since later steps read this reply whatever the verdicts
        // here are.
        m_setup = seen(m_line.command(setupBlock()));
        const std::string got = "SETUP brought " + m_setup.text();
        m_steps.run("reply checksum", [&] {
            if (!m_setup.isData())
                return Verdict::fail(cite(got + "; MDB wants data and its CHK", rule::kChecksum));
            const auto data = m_setup.data();
            // The sum keeps its low 8 bits: data 01 02 FF adds up to 102 hex, so the CHK has to be
            // 02.
            const uint8_t want = ravlok::link::checksum(data);
            const uint8_t chk = ravlok::link::byteOf(m_setup.words.back());
            if (chk != want)
                return Verdict::fail(cite(got + ": CHK " + hexByte(chk) +
                                              " where the data adds up to " + hexByte(want),
                                          rule::kChecksum));
            return Verdict::pass(cite("CHK " + hexByte(chk) + " right", rule::kChecksum));
        });
        m_steps.run("mode bit on the last word only", [&] {
            // Goes through the replies of the earlier steps as well. A reply of three words needs
            // the bit off, off, on; a lone ACK or NAK is one word and needs it on. A silent reply
            // has no words and passes.
            for (const RawReply& r : m_replies) {
                for (size_t i = 0; i < r.words.size(); ++i) {
                    const bool last = i + 1 == r.words.size();
                    if (ravlok::link::modeOf(r.words[i]) != last)
                        return Verdict::fail(
                            cite("the reply " + r.text() + (last ? " ends without" : " has") +
                                     " the mode bit" + (last ? "" : " before its last word") +
                                     (last ? "; the master cannot tell where it ends" : ""),
                                 rule::kModeBit));
                }
            }
            return Verdict::pass(
                cite("every reply so far ends in the one word with the mode bit", rule::kModeBit));
        });
    }

    void retRepeats() {
        const std::string name = "RET brings the same reply";
        if (!m_line.wordLevel())
            return m_steps.skip(name, "the interface sends RET by itself: " +
                                          std::string(rule::kNotMeasurable));
        m_steps.run(name, [&] {
            const RawReply first = seen(m_line.block(setupBlock()));
            // A skip and not a failure: missing SETUP data is already judged by the checksum step.
            if (!first.isData()) {
                return Verdict::skip("SETUP brought " + first.text() +
                                     ", no data to ask again for");
            }
            // RET goes out in place of the ACK. Once acknowledged, the reply would be finished and
            // the device would have nothing to repeat. The ACK below then closes the exchange.
            const RawReply again = seen(m_line.ret());
            if (again.isData())
                m_line.ack();
            if (again.words != first.words)
                return Verdict::fail(cite(
                    "SETUP brought " + first.text() + "; after RET " + again.text(), rule::kRet));
            return Verdict::pass(cite(
                "the same " + std::to_string(first.words.size()) + " words after RET", rule::kRet));
        });
    }

    // The identification request of the device's level and the length MDB gives its reply.
    struct IdAsk {
        std::vector<uint8_t> block;
        size_t length;
        const char* name;
    };
    // Returns nullopt when SETUP brought no data, when the level found has no request listed here,
    // and for the coin validator. lengths() then judges the SETUP reply without an identification.
    std::optional<IdAsk> identityAsk() const {
        using namespace ravlok::devices;
        if (!m_setup.isData())
            return std::nullopt;
        const bool reader = m_kind.device == Device::Reader || m_kind.device == Device::Reader2;
        // The level is the first data byte of a changer or bill validator, but the second of a
        // reader, whose reply opens with a response code. lengths() calls this after it has
        // checked the SETUP length, so the index is in range.
        const int level = m_setup.data()[reader ? 1 : 0];
        switch (m_kind.device) {
        case Device::Changer:
            if (level == 3)
                return IdAsk{at(7, {0x00}), changerreply::kIdentityMax, "EXPANSION IDENTIFICATION"};
            break;
        case Device::BillValidator:
            if (level == 1)
                return IdAsk{at(7, {0x00}), BillIdentity::kMinLength, "EXPANSION IDENTIFICATION"};
            // The request depends on the level: a level 1 bill validator is asked with 00, a level
            // 2 one with 02, which brings the longer reply with the option bits.
            if (level == 2)
                return IdAsk{at(7, {0x02}), BillIdentity::kWithFeatures,
                             "EXPANSION IDENTIFICATION with option bits"};
            break;
        case Device::Reader:
        case Device::Reader2:
            // We said level 3 in SETUP: the options come along when the reader is level 3.
            if (level >= 1 && level <= 3)
                return IdAsk{at(7, requestIdData()),
                             level == 3 ? ReaderIdentity::kWithOptions : ReaderIdentity::kLength,
                             "PERIPHERAL ID"};
            break;
        case Device::CoinValidator:
            break;
        }
        return std::nullopt;
    }

    void lengths() {
        m_steps.run("reply lengths", [&] {
            // One word is taken off for the CHK: a changer's reply of 24 words has the 23 data
            // bytes wanted.
            const size_t got = m_setup.isData() ? m_setup.words.size() - 1 : 0;
            if (got != m_kind.setupLength)
                return Verdict::fail(cite("the SETUP reply has " + std::to_string(got) +
                                              " data bytes; MDB wants " +
                                              std::to_string(m_kind.setupLength),
                                          rule::kLengths));
            std::string also;
            if (const auto ask = identityAsk()) {
                // A reader may ACK and hand its answer to a later POLL.
                RawReply id = seen(m_line.command(ask->block));
                for (int i = 0; i < kPollsForEvents && !id.isData(); ++i)
                    id = seen(m_line.command(at(m_kind.poll)));
                // If neither the request nor the POLLs after it bring data, the length counts as 0
                // and the step fails. The comparison is exact, so a longer reply fails as well.
                const size_t n = id.isData() ? id.words.size() - 1 : 0;
                if (n != ask->length)
                    return Verdict::fail(cite(std::string("the ") + ask->name + " reply has " +
                                                  std::to_string(n) + " data bytes; at its level " +
                                                  "MDB wants " + std::to_string(ask->length),
                                              rule::kLengths));
                also = std::string(", ") + ask->name + " " + std::to_string(n);
            }
            // Here the words are counted with their CHK, and the replies of the earlier steps are
            // included along with SETUP and identification.
            for (const RawReply& r : m_replies)
                if (r.words.size() > ravlok::link::kMaxBlock)
                    return Verdict::fail(
                        cite("a reply of " + std::to_string(r.words.size()) + " words: " + r.text(),
                             rule::kLengths));
            return Verdict::pass(cite("SETUP " + std::to_string(got) + " data bytes" + also +
                                          "; no reply over 36 words",
                                      rule::kLengths));
        });
    }

    void badChecksum() {
        const std::string name = "no answer to a block with a bad checksum";
        if (!m_line.wordLevel())
            return m_steps.skip(name, "the interface adds the CHK itself: " +
                                          std::string(rule::kNotMeasurable));
        m_steps.run(name, [&] {
            const auto block = setupBlock();
            // One more than the right value is wrong for any block, since the cast wraps FF to 00.
            // The changer's SETUP block is the single byte 09 with the right CHK 09, so 0A is
            // sent.
            const auto chk = static_cast<uint8_t>(ravlok::link::checksum(block) + 1);
            const RawReply r = seen(m_line.block(block, chk));
            // A device that answers with data is waiting for a word from the master; NAK gives it
            // one without accepting the data.
            if (r.isData())
                m_line.nak();
            if (r.silent() || r.loneNak())
                return Verdict::pass(cite(r.silent() ? "silent" : "NAK", rule::kBadChk));
            return Verdict::fail(cite("SETUP with CHK " + hexByte(chk) + " (wrong) brought " +
                                          r.text() + "; MDB wants silence or NAK",
                                      rule::kBadChk));
        });
    }

    void foreignCommands() {
        m_steps.run("silent at commands it does not own", [&] {
            if (m_kind.foreign.empty())
                return Verdict::pass(
                    cite("all eight commands at its address are its own", rule::kForeign));
            std::string asked;
            for (uint8_t offset : m_kind.foreign) {
                // For the coin validator the blocks are 7A, 7D and 7E. The first one that gets an
                // answer ends the step, and the remaining ones are not sent.
                const RawReply r = seen(m_line.block(at(offset)));
                if (r.isData())
                    m_line.nak();
                const std::string block = hexByte(static_cast<uint8_t>(m_kind.address + offset));
                // Stricter than the checksum step: here a lone ACK or NAK fails too, because it
                // shows that the device took the block as its own.
                if (!r.silent())
                    return Verdict::fail(cite("command " + block + ", none of its own, brought " +
                                                  r.text() + "; MDB wants silence",
                                              rule::kForeign));
                asked += (asked.empty() ? "" : ", ") + block;
            }
            return Verdict::pass(cite("silent at " + asked, rule::kForeign));
        });
    }

    void timing() {
        const std::string first = "time to the first word of a reply";
        const std::string gaps = "gaps between the words of a reply";
        // Both steps are still reported, as skipped, so the report names the same steps on a line
        // without a clock.
        if (!m_line.timed()) {
            m_steps.skip(first, rule::kNotMeasurable);
            m_steps.skip(gaps, rule::kNotMeasurable);
            return;
        }
        // The fastest of a few tries, word by word: what the device does every time, not what
        // the scheduler did to us once.
        m_line.setWireTime(true);
        std::optional<microseconds> best;
        std::vector<microseconds> gapAt; // the shortest seen before each word
        for (int i = 0; i < kTimedExchanges; ++i) {
            const RawReply r = seen(m_line.command(setupBlock()));
            if (r.firstWord)
                best = best ? std::min(*best, *r.firstWord) : *r.firstWord;
            // Keeps the minimum for each position. Gaps of 0.4 and 2.0 ms in one reply and 1.5 and
            // 0.6 ms in the next leave 0.4 and 0.6. A single delay on our side drops out, while a
            // pause the device makes each time at the same word stays.
            for (size_t k = 0; k < r.gaps.size(); ++k) {
                if (k < gapAt.size())
                    gapAt[k] = std::min(gapAt[k], r.gaps[k]);
                else
                    gapAt.push_back(r.gaps[k]);
            }
        }
        // The longest of those minimums is what gets judged, 0.6 ms in that example. It stays
        // empty if no reply had more than one word.
        std::optional<microseconds> bestGap;
        if (!gapAt.empty())
            bestGap = *std::max_element(gapAt.begin(), gapAt.end());
        m_line.setWireTime(false);
        m_steps.run(first, [&] {
            if (!best)
                return Verdict::fail(cite("no reply to SETUP", rule::kFirstWord));
            const std::string text = "the first word " + ms(*best) + " after the block (the " +
                                     "fastest of " + std::to_string(kTimedExchanges) + ")";
            // A time of exactly the limit passes. No timed reply at all has already failed above,
            // whereas the gap step below skips when there is nothing to measure.
            return *best > kResponse
                       ? Verdict::fail(cite(text + "; MDB wants at most 5 ms", rule::kFirstWord))
                       : Verdict::pass(cite(text, rule::kFirstWord));
        });
        m_steps.run(gaps, [&] {
            if (!bestGap)
                return Verdict::skip("SETUP brought no reply of more than one word");
            const std::string text = "the longest gap " + ms(*bestGap) + " (at each word the " +
                                     "shortest of " + std::to_string(kTimedExchanges) + " replies)";
            return *bestGap > kInterByte
                       ? Verdict::fail(cite(text + "; MDB wants at most 1 ms", rule::kGaps))
                       : Verdict::pass(cite(text, rule::kGaps));
        });
    }

    // POLL data of a coin or bill device: whether one event in it gave credit.
    std::optional<std::string> credited(const std::vector<uint8_t>& d) const {
        const bool bills = m_kind.device == Device::BillValidator;
        for (size_t i = 0; i < d.size(); ++i) {
            const uint8_t b = d[i];
            if (bills) {
                // The high four bits tell what became of the bill and the low four its type: 91 is
                // type 1 held in escrow. Other routings, such as A1 for a bill given back, are no
                // credit. Bill events are one byte long, so the loop goes on with the next byte.
                if ((b & 0xF0) == 0x80 || (b & 0xF0) == 0x90)
                    return "bill type " + std::to_string(b & 0x0F) +
                           ((b & 0xF0) == 0x80 ? " stacked" : " held in escrow");
                continue;
            }
            // Top bits 01 mark a coin, the next two its route and the low four its type. 52 is
            // type 2 to its tube and counts as credit; 72 is the same coin rejected and does not.
            if ((b & 0xC0) == 0x40 && (b & 0x30) != 0x30 && (b & 0x30) != 0x20)
                return "coin type " + std::to_string(b & 0x0F) +
                       ((b & 0x30) == 0 ? " to the cash box" : " to its tube");
            // The second byte of a coin or payout event is a tube count and must not be read as an
            // event. In 72 45 the 45 would otherwise pass for coin type 5 in the cash box.
            if ((b & 0x80) || (b & 0xC0) == 0x40)
                ++i; // two-byte event
        }
        return std::nullopt;
    }

    void nothingWhileDisabled() {
        m_steps.run("nothing credited while disabled", [&]() -> Verdict {
            // RESET is what disables the device: no type is enabled after it until the master says
            // so, and this step sends no such command.
            reset();
            // Collects "just reset" now, so that it does not turn up among the events listed in
            // the verdict.
            m_line.command(at(m_kind.poll)); // "just reset"
            std::string why;
            // A customer that reports its enables inserts by itself, so ten POLLs are enough.
            // Otherwise a person needs time, and the loop polls about every 100 ms until
            // insertWait has run out.
            const bool automatic = m_customer.enables(m_kind.device).has_value();
            if (!m_customer.offer(m_kind.device, m_kind.sampleType, "", why))
                return Verdict::skip("nobody could offer a coin or bill: " + why);
            // The wait starts after offer() has returned, so time spent in that call is not taken
            // from it.
            const auto giveUp = std::chrono::steady_clock::now() + m_options.insertWait;
            std::string events;
            for (int i = 0;
                 automatic ? i < kPollsForEvents : std::chrono::steady_clock::now() < giveUp; ++i) {
                const RawReply r = seen(m_line.command(at(m_kind.poll)));
                if (r.isData()) {
                    events += (events.empty() ? "" : ", ") + r.text();
                    // Just an event that gives credit fails the step. Others, such as a coin
                    // reported as returned, are listed in the verdict, and no event at all passes
                    // as well.
                    if (const auto what = credited(r.data()))
                        return Verdict::fail(
                            cite("with every type disabled after RESET, POLL brought " + r.text() +
                                     ": " + *what + "; MDB wants it sent back uncredited",
                                 rule::kDisabled));
                }
                if (!automatic)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return Verdict::pass(cite("disabled, offered type " +
                                          std::to_string(m_kind.sampleType) + ": " +
                                          (events.empty() ? "no event" : events),
                                      rule::kDisabled));
        });
    }

    void outOfSequence() {
        m_steps.run("OUT OF SEQUENCE for a command in the wrong state", [&] {
            // Set up but not enabled, no session: a VEND REQUEST for 1 unit, no item number.
            const RawReply inline_ = seen(m_line.command(at(3, {0x00, 0x00, 0x01, 0xFF, 0xFF})));
            // A reader may send ACK first and bring its answer on a later POLL. The loop stops at
            // the first data, so said holds at most 11 replies, of which just the last can carry
            // data.
            std::vector<RawReply> said{inline_};
            for (int i = 0; i < kPollsForEvents && !said.back().isData(); ++i)
                said.push_back(seen(m_line.command(at(m_kind.poll))));
            std::string texts;
            for (const RawReply& r : said) {
                texts += (texts.empty() ? "" : ", ") + r.text();
                if (!r.isData())
                    continue;
                const uint8_t code = r.data().front();
                // 0B is the refusal wanted and 05 an approval, which gets a message of its own.
                // Any other code, or no data at all, ends in the general failure after the loop.
                if (code == 0x0B)
                    return Verdict::pass(
                        cite("VEND REQUEST while disabled: " + r.text(), rule::kOutOfSequence));
                if (code == 0x05)
                    return Verdict::fail(
                        cite("VEND REQUEST while disabled was approved: " + r.text(),
                             rule::kOutOfSequence));
            }
            return Verdict::fail(cite("VEND REQUEST while disabled, no session: " + texts +
                                          "; MDB wants COMMAND OUT OF SEQUENCE (0B)",
                                      rule::kOutOfSequence));
        });
    }

    void setupData() {
        // Sends nothing and reads the reply that setupReply stored. Without usable facts the rules
        // still get their steps, all of them failed, so the report does not hide what could not be
        // judged.
        const auto facts =
            m_setup.isData() ? setupFacts(m_kind.device, m_setup.data()) : std::nullopt;
        for (const SetupRule& r : setupRules()) {
            m_steps.run(r.step, [&] {
                if (!facts)
                    return Verdict::fail(cite("the SETUP reply " + m_setup.text() +
                                                  " is too short to hold the field",
                                              r.rule));
                const FieldVerdict v = r.judge(*facts);
                return v.ok ? Verdict::pass(cite(v.seen, r.rule))
                            : Verdict::fail(cite(v.explanation, r.rule));
            });
        }
    }

    RawLine& m_line;
    const Kind& m_kind;
    const CheckOptions& m_options;
    Customer& m_customer;
    Steps& m_steps;
    // Default-constructed until setupReply has run, so a step that reads it must come later in
    // run().
    RawReply m_setup;
    std::vector<RawReply> m_replies; // every reply seen, for the rules on all of them
};

} // namespace

// Needs the bus to be open already and leaves it open; runCheck does both the opening and the
// closing.
void runConformance(CheckReport& report, const CheckOptions& options, Customer& customer,
                    std::FILE* progress) {
    Steps bus("bus", report, progress);
    for (const Kind& kind : kKinds) {
        const bool expected = std::find(options.expected.begin(), options.expected.end(),
                                        kind.busAddress) != options.expected.end();
        bool present = false;
        std::string answer;
        {
            // The block around this probe ends the RawLine before the suite opens its own further
            // down.
            auto line = RawLine::open();
            if (!line) {
                bus.run("conformance", [] { return Verdict::fail("the bus is not open"); });
                // Leaves the whole loop, since the remaining addresses would meet the same closed
                // bus.
                return;
            }
            // A bare address is RESET, which a device answers in any state. Anything but silence
            // counts as present, even a lone NAK or garbled data, because judging the answer is
            // left to the suite.
            const RawReply r = line->block({kind.address});
            if (r.isData())
                line->nak();
            present = !r.silent();
            answer = r.text();
        }
        if (!present && !expected)
            continue;
        Steps steps(deviceName(kind.device), report, progress);
        // Reached for a silent device just when --expect names it or the default list holds it.
        // Its failed step is then its whole result, and the loop goes on with the next kind.
        if (!steps.run("present on the bus", [&] {
                return present
                           ? Verdict::pass("RESET at " + hexByte(kind.address) + ": " + answer)
                           : Verdict::fail("nothing answered RESET at " + hexByte(kind.address));
            }))
            continue;
        auto line = RawLine::open();
        DeviceSuite(*line, kind, options, customer, steps).run();
    }
}

} // namespace velt::mdbcheck
