// The framer against a scripted line: each send() that the framer makes releases the next chunk
// of reply words, so every case is exact and needs no clock.
#include "link/WordFramer.h"
#include "Ravlok32.h"

#include <deque>
#include <gtest/gtest.h>

using namespace ravlok::link;

namespace {

// The words in these scripts have at most nine bits (0x1FF), so this value cannot be mistaken for
// one of them.
constexpr Word kFail = 0xFFFF; // in a chunk: the line fails at this point

struct Line {
    std::vector<std::vector<Word>> chunks; // one per send(), in order
    std::vector<Word> stale;               // waiting before the request goes out
};

// Holds back each chunk until the framer sends something, so a reply can never be there too early.
class ScriptPort : public WordPort {
public:
    explicit ScriptPort(Line line) : m_line(std::move(line)) {
        m_rx.assign(m_line.stale.begin(), m_line.stale.end());
    }
    // Looks only at the fact of the call, not at the words. An ACK, RET or NAK counts as a send
    // too: in "bad CHK, good after RET" the block releases the first chunk and the RET the second.
    // Once the chunks run out, sending still succeeds but brings no reply.
    int send(std::span<const Word>) override {
        if (m_next < m_line.chunks.size()) {
            const auto& c = m_line.chunks[m_next++];
            m_rx.insert(m_rx.end(), c.begin(), c.end());
        }
        return MDB_OK;
    }
    // Ignores the timeout and reports an empty queue at once, so the Timeout cases cost no
    // waiting.
    int receive(Word& w, std::chrono::microseconds) override {
        if (m_rx.empty())
            return MDB_ERR_NO_RESPONSE;
        w = m_rx.front();
        m_rx.pop_front();
        return w == kFail ? MDB_ERR_IO : MDB_OK;
    }
    // Drops only words already released; chunks still to come are kept. The stale case therefore
    // passes only if the framer discards before it sends.
    void discardInput() override { m_rx.clear(); }
    int busReset() override { return MDB_OK; }
    std::string describe() const override { return "script"; }

private:
    Line m_line;
    size_t m_next = 0;
    std::deque<Word> m_rx;
};

struct FramerCase {
    const char* name;
    Line line;
    Outcome outcome;
    std::vector<uint8_t> data;
    std::vector<Word> masterAfterBlock; // what the master sent after its block: ACK/RET/NAK
};

// No word has the mode bit, so nothing marks the end of this reply.
std::vector<Word> longReply() {
    return std::vector<Word>(40, 0x001);
}

// The last word of a good reply is the sum of its data plus the mode bit: 0x52 + 0x0F = 0x61, so
// 0x161. For the single byte 0x0B, 0x10B is right and 0x10C wrong.
const FramerCase kCases[] = {
    {"lone ACK", {{{0x100}}, {}}, Outcome::Ack, {}, {}},
    {"lone NAK", {{{0x1FF}}, {}}, Outcome::Nak, {}, {}},
    {"data, ACKed at once", {{{0x00B, 0x10B}}, {}}, Outcome::Data, {0x0B}, {0x000}},
    {"two events", {{{0x052, 0x00F, 0x161}}, {}}, Outcome::Data, {0x52, 0x0F}, {0x000}},
    {"bad CHK, good after RET",
     {{{0x00B, 0x10C}, {0x00B, 0x10B}}, {}},
     Outcome::Data,
     {0x0B},
     {0x0AA, 0x000}},
    {"bad CHK twice",
     {{{0x00B, 0x10C}, {0x00B, 0x10C}}, {}},
     Outcome::BadChecksum,
     {},
     {0x0AA, 0x0FF}},
    {"lone mode-1 word", {{{0x1AA}}, {}}, Outcome::Garbage, {}, {}},
    {"over-long reply", {{longReply()}, {}}, Outcome::Garbage, {}, {}},
    {"nothing", {{}, {}}, Outcome::Timeout, {}, {}},
    {"last word without mode bit", {{{0x00B, 0x00B}}, {}}, Outcome::Timeout, {}, {}},
    {"line fails mid-reply", {{{0x00B, kFail}}, {}}, Outcome::Disconnected, {}, {}},
    {"stale reply dropped", {{{0x100}}, {0x00B, 0x10B}}, Outcome::Ack, {}, {}},
};

class FramerTable : public ::testing::TestWithParam<FramerCase> {};

TEST_P(FramerTable, OutcomeAndAnswer) {
    const FramerCase& c = GetParam();
    WordFramer framer(std::make_unique<ScriptPort>(c.line), kBusTiming);
    const uint8_t poll[] = {0x0B};
    const Exchange ex = framer.transact(poll);
    EXPECT_EQ(outcomeName(ex.outcome), std::string(outcomeName(c.outcome)));
    EXPECT_EQ(ex.data, c.data);
    ASSERT_GE(ex.sent.size(), 2u);
    EXPECT_EQ(ex.sent[0], 0x10B); // address with the mode bit
    EXPECT_EQ(ex.sent[1], 0x00B); // CHK
    // The block for this poll is two words long, so whatever follows is the master's answer to the
    // reply.
    EXPECT_EQ(std::vector<Word>(ex.sent.begin() + 2, ex.sent.end()), c.masterAfterBlock);
    EXPECT_LE(ex.startUs, ex.endUs);
}

// Test names may hold only letters, digits and underscores: "lone ACK" becomes "lone_ACK".
INSTANTIATE_TEST_SUITE_P(Replies, FramerTable, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(WordFramer, BlockCarriesDataAndChecksum) {
    auto port = std::make_unique<ScriptPort>(Line{{{0x100}}, {}});
    WordFramer framer(std::move(port), kBusTiming);
    const uint8_t coinType[] = {0x0C, 0xFF, 0xFF, 0xFF, 0xFF};
    const Exchange ex = framer.transact(coinType);
    // The sum 0x0C + 4 * 0xFF is 0x408, of which the CHK keeps the low byte, 0x08. Only the
    // address has the mode bit.
    EXPECT_EQ(ex.sent, (std::vector<Word>{0x10C, 0x0FF, 0x0FF, 0x0FF, 0x0FF, 0x008}));
    EXPECT_EQ(ex.received, std::vector<Word>{0x100});
}

TEST(WordFramer, RefusesRequestsNoBlockCanHold) {
    WordFramer framer(std::make_unique<ScriptPort>(Line{}), kBusTiming);
    // With its CHK this request would need 37 words. An empty one has no address to send. The
    // script is empty, so a request that did go out would end in Timeout instead.
    const std::vector<uint8_t> tooLong(36, 0x0F);
    EXPECT_EQ(framer.transact(tooLong).outcome, Outcome::Garbage);
    EXPECT_EQ(framer.transact({}).outcome, Outcome::Garbage);
}

} // namespace
