// The receive path of a word line: bytes as a UART with PARMRK hands them over, in pieces of any
// size, decoded into words, framed into replies, retried by the link, recorded in the trace and
// turned into the debug window's lines and a capture file.
#include "FuzzInput.h"
#include "Ravlok32.h"
#include "debugwin/TraceExport.h"
#include "debugwin/TraceText.h"
#include "debugwin/WireOrder.h"
#include "link/MdbLink.h"
#include "link/Parmrk.h"
#include "link/WordFramer.h"

#include <deque>
#include <memory>

using namespace ravlok;
using link::Word;

namespace {

// Whatever the master sends, the line answers with the next piece of the input: a header byte
// (bits 0-5 the length, bit 6 the line fails after that piece, bit 7 the piece is cut in two
// reads), then the bytes as read() would return them.
class FuzzLine : public link::WordPort {
public:
    explicit FuzzLine(FuzzInput& in) : m_in(in) {}

    int send(std::span<const Word> words) override {
        for (Word w : words)
            FUZZ_CHECK(w <= 0x1FF);
        if (m_failed)
            return MDB_ERR_IO;
        const uint8_t header = m_in.byte();
        const std::span<const uint8_t> bytes = m_in.take(header & 0x3F);
        std::vector<Word> words9;
        if (header & 0x80) {
            const size_t cut = bytes.size() / 2;
            m_decoder.feed(bytes.first(cut), words9);
            m_decoder.feed(bytes.subspan(cut), words9);
        } else {
            m_decoder.feed(bytes, words9);
        }
        for (Word w : words9) {
            FUZZ_CHECK(w <= 0x1FF);
            m_queue.push_back(w);
        }
        m_failAfterQueue = header & 0x40;
        return MDB_OK;
    }
    int receive(Word& word, std::chrono::microseconds) override {
        if (m_queue.empty()) {
            if (m_failAfterQueue)
                m_failed = true;
            return m_failed ? MDB_ERR_IO : MDB_ERR_NO_RESPONSE;
        }
        word = m_queue.front();
        m_queue.pop_front();
        return MDB_OK;
    }
    void discardInput() override {
        m_queue.clear();
        m_decoder.reset();
    }
    int busReset() override { return MDB_OK; }
    std::string describe() const override { return "fuzz line"; }

private:
    FuzzInput& m_in;
    link::ParmrkDecoder m_decoder;
    std::deque<Word> m_queue;
    bool m_failAfterQueue = false;
    bool m_failed = false;
};

// What every outcome promises to the sessions above.
void checkExchange(const link::Exchange& ex) {
    if (ex.outcome != link::Outcome::Data) {
        FUZZ_CHECK(ex.data.empty());
        return;
    }
    FUZZ_CHECK(!ex.data.empty() && ex.data.size() < link::kMaxBlock);
    FUZZ_CHECK(!ex.received.empty());
    const Word chk = ex.received.back();
    FUZZ_CHECK(link::modeOf(chk) && link::byteOf(chk) == link::checksum(ex.data));
    FUZZ_CHECK(!ex.sent.empty() && ex.sent.back() == link::kAck); // the reply was acknowledged
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    link::TraceRing trace(64);
    uint64_t now = 0;
    link::WordFramer framer(std::make_unique<FuzzLine>(in), link::kUartTiming);
    link::MdbLink mdb(framer, &trace, [&now] { return now += 1000; });

    // Requests the sessions send, each with every retry policy.
    static const std::vector<std::vector<uint8_t>> kRequests = {
        {0x0B}, {0x09}, {0x0F, 0x00}, {0x33}, {0x35, 0x01}, {0x7B}, {0x7F, 0x10}, {0x0D, 0x12}};
    const link::Repeat kRepeats[] = {link::Repeat::Safe, link::Repeat::MovesMoney,
                                     link::Repeat::Once};
    for (int i = 0; i < 64 && !in.empty(); ++i) {
        const uint8_t pick = in.byte();
        const auto& request = kRequests[pick % kRequests.size()];
        checkExchange(mdb.transact(request, kRepeats[(pick >> 4) % 3]));
    }

    // The debug window's view of the same traffic.
    debugwin::WireOrder order;
    debugwin::TraceAnnotator rows; // the address and the decoded meaning of each row
    debugwin::TraceRow row;
    const std::vector<link::TraceEntry> entries = order.feed(trace.since(0));
    for (const link::TraceEntry& e : entries) {
        rows.annotate(e, row);
        debugwin::traceLine(e, row);
        for (const auto& reply : debugwin::splitReplies(e.words))
            FUZZ_CHECK(!reply.empty());
        FUZZ_CHECK(debugwin::blockLength(e.words) <= e.words.size());
    }
    debugwin::pcapBytes(entries, 0);
    return 0;
}
