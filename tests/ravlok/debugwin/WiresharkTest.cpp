// A trace of the library on its simulated bus (coins, a bill held in escrow and stacked, a
// payout) exported as a capture file and read back by tshark, as Debian 12 ships it, with the
// MDB dissector we install: what Wireshark says must be what the library's own decoding says.
#include "api/Library.h"
#include "debugwin/TraceExport.h"
#include "debugwin/TraceText.h"
#include "fixtures/ApiFixture.h"
#include "link/CommandNames.h"
#include "sim/SimBillValidator.h"
#include "sim/SimBus.h"
#include "sim/SimCashlessReader.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace ravlok;
using ravlok::api::Library;
using ravlok::link::TraceEntry;
using ravlok::testkit::ApiTest;

namespace {

// The members stand in the order of the -e options in readWithTshark, which fills them by
// position. A field tshark has no value for is an empty string.
struct Packet {
    std::string event, address, command, answer, meaning;
};

// Runs tshark over the file; one Packet per frame. Empty with why set when it could not run.
std::vector<Packet> readWithTshark(const std::string& file, std::string& why) {
    // Each frame becomes one line of five cells with tabs between them; occurrence=f keeps only
    // the first value of a field, so a repeated field cannot add to its cell. 2>&1 puts tshark's
    // error messages into the same pipe, where they end up in why if the run fails.
    const std::string command = std::string(VELT_TSHARK) + " -X lua_script:" + VELT_MDB_LUA +
                                " -r " + file +
                                " -T fields -E separator=/t -E occurrence=f -e veltmdb.event"
                                " -e veltmdb.addr -e veltmdb.command -e veltmdb.answer"
                                " -e veltmdb.meaning 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        why = "cannot start " + command;
        return {};
    }
    std::string output;
    char buf[4096];
    // Reads up to the end of the output before pclose waits for the process, so tshark is never
    // stuck on a full pipe.
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe))
        output.append(buf, n);
    const int status = ::pclose(pipe);
    // This is a wait status, not a plain exit code: it is also nonzero when a signal ended the
    // process, and -1 when pclose itself failed.
    if (status != 0) {
        why = command + " failed:\n" + output;
        return {};
    }
    std::vector<Packet> out;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("Running as user")) // tshark's warning when run as root
            continue;
        std::vector<std::string> f;
        std::string field;
        std::istringstream cells(line);
        while (std::getline(cells, field, '\t'))
            f.push_back(field);
        // getline gives no cell after a trailing tab: a line with an event and four empty fields
        // splits into four cells, not five. The resize adds the missing ones as empty strings, so
        // that f[4] exists.
        f.resize(5);
        out.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return out;
}

// Gives the form in which tshark prints the address field, so the two compare as text: 8 becomes
// "0x08".
std::string hexAddress(uint8_t a) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", a);
    return buf;
}

// The address must hold a simulated device of type T, as the lookup result is dereferenced at
// once.
template <class T> T& simDevice(uint8_t address) {
    auto guard = Library::instance().lock();
    return *Library::instance().simBus()->peripheralAs<T>(address);
}

// Polls until the device has nothing more to say.
template <class Poll> void drain(Poll poll) {
    // The poll is made in the loop condition and the body stays empty. The limit of 20 keeps a
    // device that reports something on every poll from hanging the test.
    for (int i = 0; i < 20 && poll() != 0; ++i) {
    }
}

// Runs a session on the simulated bus, exports its trace and then walks entries and packets side
// by side. Each entry is put through the library's annotator, and its words are compared with
// those tshark printed for the matching packet.
TEST_F(ApiTest, WiresharkDecodesTheExportedTraceAsTheLibraryDoes) {
    ASSERT_EQ(OpenMDB(1), MDB_OK);
    TMDBDevice entry{};
    // The numbers are bus addresses divided by eight: 1, 6 and 15 belong to 0x08, 0x30 and 0x78,
    // which simDevice is given below.
    ASSERT_EQ(CheckMDB(1, &entry), MDB_OK);
    ASSERT_EQ(CheckMDB(6, &entry), MDB_OK);
    ASSERT_EQ(CheckMDB(15, &entry), MDB_OK);
    ASSERT_EQ(OpenCHG(), MDB_OK);
    ASSERT_EQ(OpenBLV(), MDB_OK);
    ASSERT_EQ(OpenTevo(), MDB_OK);
    TCHGCurrent coins{};
    for (int t = 0; t < 6; ++t)
        coins.Enable[t] = -1;
    ASSERT_EQ(SetCHGCurrent(&coins), MDB_OK);
    TBLVCurrent bills{};
    // Bill 1 is both accepted and held, so the bill inserted below stops in escrow until
    // StackBLVBill, and the trace shows the two steps as separate events.
    bills.Enable[1] = -1;
    bills.Escrow[1] = -1;
    ASSERT_EQ(SetBLVCurrent(&bills), MDB_OK);
    TTevoCurrent tevo{};
    // Read first and then written back, so that only Enable[1] changes and the other settings stay
    // as they were.
    ASSERT_EQ(GetTevoCurrent(&tevo), MDB_OK);
    tevo.Enable[1] = -1;
    ASSERT_EQ(SetTevoCurrent(&tevo), MDB_OK);
    // Empties what the devices have to report after set-up before the first coin goes in.
    drain(PollCHG);
    drain(PollBLV);
    drain(PollTevo);

    simDevice<sim::SimChanger>(0x08).insertCoin(2);
    drain(PollCHG);
    simDevice<sim::SimBillValidator>(0x30).insertBill(1);
    drain(PollBLV); // held in escrow
    ASSERT_EQ(StackBLVBill(), MDB_OK);
    drain(PollBLV);
    simDevice<sim::SimCoinValidator>(0x78).insertCoin(1);
    drain(PollTevo);
    TCHGDispense payout{};
    payout.Number[0] = 2;
    ASSERT_EQ(DispenseCHGCoins(&payout), MDB_OK);
    drain(PollCHG);

    const std::vector<TraceEntry> entries =
        debugwin::exportEntries(Library::instance().trace().since(0));
    // Closed only once the trace has been taken, so entries holds nothing from the closing itself.
    ASSERT_EQ(CloseMDB(), MDB_OK);
    const std::string file = dir() + "/trace.pcap";
    {
        const auto bytes = debugwin::pcapBytes(entries, 0, debugwin::kLinkTypeUser0);
        // The stream is a temporary that ends with this statement, which flushes and closes the
        // file before tshark opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string why;
    const std::vector<Packet> packets = readWithTshark(file, why);
    ASSERT_FALSE(packets.empty()) << why;

    // The same packets as the export wrote, each with the address, the command and the meaning
    // the library gives it.
    debugwin::TraceAnnotator rows;
    // Index of the next packet to compare. It moves only for entries that have a packet, so it
    // falls behind the entry count at each skipped one.
    size_t p = 0;
    std::vector<std::string> meanings;
    bool dispense = false;
    for (const TraceEntry& e : entries) {
        // Called before the skip below, so the annotator sees each entry in trace order, also
        // those without a packet.
        const debugwin::TraceRow row = rows.next(e);
        // Notes and entries without words, such as a reply that timed out, have no packet. A bus
        // reset has no words either but does have one.
        if (e.direction == TraceEntry::Direction::Note ||
            (e.words.empty() && e.direction != TraceEntry::Direction::BusReset))
            continue;
        ASSERT_LT(p, packets.size());
        const Packet& got = packets[p++];
        // A master entry whose first word modeOf does not accept is no command block, so the
        // address and command checks are left out for it.
        const bool block = !e.words.empty() && link::modeOf(e.words.front()) &&
                           e.direction == TraceEntry::Direction::MasterToPeripheral;
        const bool reply = e.direction == TraceEntry::Direction::PeripheralToMaster;
        if (block || reply) {
            EXPECT_EQ(got.address, row.address ? hexAddress(*row.address) : "") << e.text;
            // The text of a repeated command has a " (retry" part that the dissector does not
            // show, so the comparison stops before it. Without that part find returns npos and
            // substr keeps the whole text.
            EXPECT_EQ(got.command, e.text.substr(0, e.text.find(" (retry"))) << p;
        }
        if (block && e.text == "changer DISPENSE")
            dispense = true;
        if (reply && e.outcome == "data") {
            EXPECT_EQ(got.meaning, row.meaning) << e.text << " " << debugwin::wordsText(e.words);
            if (!row.meaning.empty())
                meanings.push_back(got.meaning);
        }
        if (reply && e.outcome == "ACK") {
            EXPECT_EQ(got.answer, "ACK") << e.text;
        }
    }
    // Catches packets left over at the end; too few packets already stop the loop at ASSERT_LT.
    EXPECT_EQ(p, packets.size());
    EXPECT_TRUE(dispense) << "the payout went out as DISPENSE";
    const auto saw = [&](const std::string& text) {
        for (const std::string& m : meanings)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    };
    // The comparisons in the loop would also pass if both sides gave no meaning at all. These
    // checks make sure that the events of the session really were in the trace and were put into
    // words.
    EXPECT_TRUE(saw("coin 2 to its tube")) << "the changer's coin";
    EXPECT_TRUE(saw("bill 1 to escrow")) << "the bill in escrow";
    EXPECT_TRUE(saw("bill 1 stacked")) << "the bill stacked";
    EXPECT_TRUE(saw("coin accepted")) << "the coin validator's coin";
    EXPECT_TRUE(saw("level ")) << "a SETUP reply";
}

// A reader session as a vending machine runs it (set-up, enable, a card, a vend approved and
// reported as a success, the session completed and ended, a cash sale), exported and read back:
// every reader command and message reads in the debug window's words.
TEST_F(ApiTest, WiresharkDecodesAReaderSessionAsTheLibraryDoes) {
    ASSERT_EQ(OpenMDB(1), MDB_OK);
    TMDBDevice entry{};
    // Number 2 is address 0x10, where the simulated reader is looked up below.
    ASSERT_EQ(CheckMDB(2, &entry), MDB_OK);
    ASSERT_EQ(OpenCashless(1), MDB_OK);
    ASSERT_EQ(SetCashlessPrices(1, 5.00, 0.05), MDB_OK);
    ASSERT_EQ(EnableCashless(1, 1), MDB_OK);
    // PollCashless returns several flags in one value. Only the event bit is kept, so drain stops
    // when no event is left even if other bits stay set.
    const auto poll = [] { return PollCashless(1) & CSL_POLL_EVENT; };
    drain(poll);
    {
        // The lock is held through presentCard and let go at the end of this block, before polling
        // goes on.
        auto guard = Library::instance().lock();
        ASSERT_TRUE(
            Library::instance().simBus()->peripheralAs<sim::SimCashlessReader>(0x10)->presentCard(
                1000));
    }
    drain(poll);
    // The card's session has to be polled in before a vend is asked for. Item 7 comes back in
    // CashlessVendSuccess and is looked for in the meanings at the end.
    ASSERT_EQ(RequestCashlessVend(1, 1.50, 7), MDB_OK);
    drain(poll);
    ASSERT_EQ(CashlessVendSuccess(1, 7), MDB_OK);
    ASSERT_EQ(CashlessSessionComplete(1), MDB_OK);
    drain(poll);
    ASSERT_EQ(CashlessCashSale(1, 0.80, 3), MDB_OK);
    drain(poll);

    const std::vector<TraceEntry> entries =
        debugwin::exportEntries(Library::instance().trace().since(0));
    ASSERT_EQ(CloseMDB(), MDB_OK);
    const std::string file = dir() + "/reader.pcap";
    {
        const auto bytes = debugwin::pcapBytes(entries, 0, debugwin::kLinkTypeUser0);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string why;
    const std::vector<Packet> packets = readWithTshark(file, why);
    ASSERT_FALSE(packets.empty()) << why;

    debugwin::TraceAnnotator rows;
    size_t p = 0;
    std::vector<std::string> meanings;
    std::vector<std::string> commands;
    for (const TraceEntry& e : entries) {
        const debugwin::TraceRow row = rows.next(e);
        if (e.direction == TraceEntry::Direction::Note ||
            (e.words.empty() && e.direction != TraceEntry::Direction::BusReset))
            continue;
        ASSERT_LT(p, packets.size());
        const Packet& got = packets[p++];
        const bool block = !e.words.empty() && link::modeOf(e.words.front()) &&
                           e.direction == TraceEntry::Direction::MasterToPeripheral;
        const bool reply = e.direction == TraceEntry::Direction::PeripheralToMaster;
        if (block || reply) {
            EXPECT_EQ(got.command, e.text.substr(0, e.text.find(" (retry"))) << p;
        }
        // A reader can sit at either of two addresses; this session uses 0x10. An entry without an
        // address counts as no reader.
        const bool reader = row.address && (*row.address == 0x10 || *row.address == 0x60);
        // For a reader the master's blocks have a meaning too, such as a price or an item, so they
        // are compared as well as the replies.
        if (block && reader) {
            commands.push_back(got.command);
            EXPECT_EQ(got.meaning, row.meaning) << e.text << " " << debugwin::wordsText(e.words);
            // The command is put in front so that the list below can tell blocks apart: "cashless
            // reader VEND SUCCESS" and a meaning that starts with "item 7" together contain "VEND
            // SUCCESS: item 7".
            if (!row.meaning.empty())
                meanings.push_back(got.command + ": " + got.meaning);
        }
        if (reply && e.outcome == "data") {
            EXPECT_EQ(got.meaning, row.meaning) << e.text << " " << debugwin::wordsText(e.words);
            meanings.push_back(got.meaning);
        }
    }
    EXPECT_EQ(p, packets.size());
    const auto saw = [&](const std::vector<std::string>& list, const std::string& text) {
        for (const std::string& m : list)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    };
    for (const char* command :
         {"cashless reader SETUP CONFIG DATA", "cashless reader SETUP MAX/MIN PRICES",
          "cashless reader READER ENABLE", "cashless reader VEND REQUEST",
          "cashless reader VEND SUCCESS", "cashless reader VEND SESSION COMPLETE",
          "cashless reader VEND CASH SALE", "cashless reader EXPANSION REQUEST ID"})
        EXPECT_TRUE(saw(commands, command)) << command;
    // Most of these stop just before a value, so the test asks for the wording and leaves the
    // amounts to the comparison above.
    for (const char* words :
         {"reader config: level ", "peripheral ID: ", "begin session, funds ",
          "VEND REQUEST: price ", ", item 7", "vend approved, ", "VEND SUCCESS: item 7",
          "end session", "VEND CASH SALE: price ", "prices from "})
        EXPECT_TRUE(saw(meanings, words)) << words;
}

// Every status code and event shape of the three kinds, one POLL reply each: the dissector's
// words are the library's.
TEST(WiresharkDissector, EveryPollEventReadsAsTheLibraryReadsIt) {
    std::vector<TraceEntry> entries;
    // The POLL commands of the changer, the bill validator and the coin validator: their addresses
    // 0x08, 0x30 and 0x78, each plus 3.
    const uint8_t polls[] = {0x0B, 0x33, 0x7B};
    uint64_t t = 1'000'000;
    // Builds the words of a block with its checksum. A master block has 0x100 on its first word, a
    // reply has it on its checksum: {0x0B} becomes 10B 00B as a command, and {0x0B, 0x0E} becomes
    // 00B 00E 119 as a reply. The sum wraps at eight bits, so FF + 0E gives 0D.
    const auto block = [](std::vector<uint8_t> bytes, bool reply) {
        std::vector<link::Word> w;
        uint8_t sum = 0;
        for (uint8_t b : bytes) {
            w.push_back(reply ? b : link::Word(b | (w.empty() ? 0x100 : 0)));
            sum = uint8_t(sum + b);
        }
        w.push_back(reply ? link::Word(0x100 | sum) : link::Word(sum));
        return w;
    };
    for (uint8_t poll : polls) {
        for (int b = 0; b < 256; ++b) {
            // Each first byte is tried alone and with a second byte behind it, as some events take
            // two. With a command and a reply for each that makes 3 x 256 x 2 x 2 = 3072 entries.
            std::vector<std::vector<uint8_t>> replies = {{uint8_t(b)}, {uint8_t(b), 0x0E}};
            for (const auto& r : replies) {
                TraceEntry q;
                q.direction = TraceEntry::Direction::MasterToPeripheral;
                q.timeUs = t++;
                q.words = block({poll}, false);
                q.text = link::commandName(std::vector<uint8_t>{poll});
                entries.push_back(q);
                TraceEntry a = q;
                a.direction = TraceEntry::Direction::PeripheralToMaster;
                a.timeUs = t++;
                a.words = block(r, true);
                a.outcome = "data";
                entries.push_back(a);
            }
        }
    }
    // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ravlok-ws-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/polls.pcap";
    {
        const auto bytes = debugwin::pcapBytes(entries, 0, debugwin::kLinkTypeUser0);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string why;
    const std::vector<Packet> packets = readWithTshark(file, why);
    // The file goes first because rmdir takes only an empty directory. Both go before the
    // assertions below, so a failed comparison leaves nothing in /tmp.
    std::remove(file.c_str());
    ::rmdir(tmpl);
    // Each entry here has words and none is a note, so packet i belongs to entry i and the loop
    // needs no second index. If tshark could not run, packets is empty and why gives the reason.
    ASSERT_EQ(packets.size(), entries.size()) << why;
    debugwin::TraceAnnotator rows;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The polls go through the annotator too, in order, though only the replies are compared.
        const debugwin::TraceRow row = rows.next(entries[i]);
        if (entries[i].direction == TraceEntry::Direction::PeripheralToMaster) {
            EXPECT_EQ(packets[i].meaning, row.meaning)
                << entries[i].text << " " << debugwin::wordsText(entries[i].words);
        }
    }
}

} // namespace
