// The changer's POLL translation: the reply parser, the status table and the folding of one
// reply's events into poll records.
#include "devices/ChangerPoll.h"
#include "devices/ChangerRecords.h"

#include <gtest/gtest.h>

#include <set>

using namespace ravlok::devices;
using Kind = ChangerEvent::Kind;

namespace {

// For a status event the code is compared and nothing else; for the other kinds it is everything
// except the code.
struct Parsed {
    Kind kind;
    int coinType;
    int routing;
    int count;
    int tubeCount;
    int code;
};

// The high bits of the first byte decide how many bytes an event takes. 0xA3 (1 010 0011) is 2
// coins of type 3 paid out by hand, 0x52 (01 01 0010) is type 2 with routing 1, and both are
// followed by a tube count. 0x23 (001 00011) is 3 slugs in a single byte. Hence the 0x07 after
// 0x40 is a tube count and not the status code for a tube jam.
TEST(ChangerPoll, ParsesMixedOneAndTwoByteEventsInOrder) {
    // A full 16-byte reply: manual dispense, coin to tube, payout busy, slug, coin to cash box,
    // rejected coin, escrow request, just reset, coin type 15 to tube, a coin with routing 10.
    const std::vector<uint8_t> reply = {0xA3, 0x11, 0x52, 0x0F, 0x02, 0x23, 0x40, 0x07,
                                        0x71, 0x09, 0x01, 0x0B, 0x5F, 0xFF, 0x64, 0x02};
    const Parsed expected[] = {
        {Kind::ManualDispensed, 3, 0, 2, 0x11, 0}, {Kind::Deposited, 2, 1, 0, 0x0F, 0},
        {Kind::Status, 0, 0, 0, 0, 0x02},          {Kind::Slugs, 0, 0, 3, 0, 0},
        {Kind::Deposited, 0, 0, 0, 0x07, 0},       {Kind::Deposited, 1, 3, 0, 0x09, 0},
        {Kind::Status, 0, 0, 0, 0, 0x01},          {Kind::Status, 0, 0, 0, 0, 0x0B},
        {Kind::Deposited, 15, 1, 0, 0xFF, 0},      {Kind::Deposited, 4, 2, 0, 0x02, 0},
    };
    const std::vector<ChangerEvent> events = parseChangerPoll(reply);
    // Ends the test when the numbers differ, because expected is a plain array and a longer result
    // would index past its end.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        const ChangerEvent& e = events[i];
        const Parsed& x = expected[i];
        EXPECT_EQ(e.kind, x.kind) << i;
        if (x.kind == Kind::Status) {
            EXPECT_EQ(e.code, x.code) << i;
            // The coin fields say nothing for a status event, so they are left uncompared.
            continue;
        }
        EXPECT_EQ(e.coinType, x.coinType) << i;
        EXPECT_EQ(e.routing, x.routing) << i;
        EXPECT_EQ(e.count, x.count) << i;
        EXPECT_EQ(e.tubeCount, x.tubeCount) << i;
    }
}

// The malformed event counts as one of the expected events and is the last. In 02 1B 00 01 the
// busy status survives and 0x1B is reported, but 00 and 01 produce nothing: once the length of an
// event is unknown, there is no telling where the next one starts.
TEST(ChangerPoll, UnreadableBytesStopTheParseWithoutLosingWhatCameBefore) {
    const struct {
        const char* name;
        std::vector<uint8_t> reply;
        size_t events;
        uint8_t malformed;
    } cases[] = {
        {"coin event cut short", {0x01, 0x52}, 2, 0x52},
        {"manual dispense cut short", {0x91}, 1, 0x91},
        {"file transport message", {0x02, 0x1B, 0x00, 0x01}, 2, 0x1B},
    };
    for (const auto& c : cases) {
        const auto events = parseChangerPoll(c.reply);
        // Also guards the calls to back() below, which are undefined on an empty vector.
        ASSERT_EQ(events.size(), c.events) << c.name;
        EXPECT_EQ(events.back().kind, Kind::Malformed) << c.name;
        EXPECT_EQ(events.back().code, c.malformed) << c.name;
    }
}

// Payout busy and changer busy share one bit and have no error code, so just the name tells them
// apart. Just reset maps to no bit at all. A code outside the table still yields a row, with the
// error bit and the unknown status code, as 0x0E and 0x00 show.
TEST(ChangerPoll, StatusCodesMapToTheWindowsBitsCodesAndNames) {
    const struct {
        uint8_t code;
        uint32_t bit;
        int error;
        const char* name;
    } cases[] = {
        {0x01, uint32_t{CHG_STATUS_ESCROW_RETURN}, 0, "escrow request"},
        {0x02, uint32_t{CHG_STATUS_BUSY}, 0, "payout busy"},
        {0x03, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_NO_CREDIT, "no credit"},
        {0x04, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_TUBE_SENSOR, "defective tube sensor"},
        {0x05, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_DOUBLE_ARRIVAL, "double arrival"},
        {0x06, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_ACCEPTOR_UNPLUGGED, "acceptor unplugged"},
        {0x07, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_TUBE_JAM, "tube jam"},
        {0x08, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_ROM_CHECKSUM, "ROM checksum error"},
        {0x09, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_COIN_ROUTING, "coin routing error"},
        {0x0A, uint32_t{CHG_STATUS_BUSY}, 0, "changer busy"},
        {0x0B, 0, 0, "just reset"},
        {0x0C, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_COIN_JAM, "coin jam"},
        {0x0D, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_COIN_REMOVAL, "possible credited coin removal"},
        {0x0E, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_UNKNOWN_STATUS,
         "status code MDB does not define"},
        {0x00, uint32_t{CHG_STATUS_ERROR}, MDB_ERR_UNKNOWN_STATUS,
         "status code MDB does not define"},
    };
    for (const auto& c : cases) {
        const ChangerStatusRow row = changerStatus(c.code);
        EXPECT_EQ(row.bit, c.bit) << int(c.code);
        EXPECT_EQ(row.errorCode, c.error) << int(c.code);
        EXPECT_STREQ(row.name, c.name) << int(c.code);
    }
    // One code per condition: no two rows with the error bit share a code.
    std::set<int> codes;
    // insert() reports false in second when the code was in the set already. Rows without the
    // error bit are passed over, because they share the code 0.
    for (const ChangerStatusRow& row : changerStatusTable()) {
        if (row.bit == uint32_t{CHG_STATUS_ERROR}) {
            EXPECT_TRUE(codes.insert(row.errorCode).second) << int(row.code);
        }
    }
}

// The routing decides the wording: 0x53 is type 3 with routing 1, so the tube is named with its
// 0x1A = 26 coins, while for routing 0 and 3 the tube count is left out. Numbers MDB does not
// define are shown in hex, so that the trace keeps the byte itself.
TEST(ChangerPoll, RepliesReadInWordsForTheTrace) {
    const struct {
        std::vector<uint8_t> reply;
        const char* meaning;
    } cases[] = {
        {{0x07}, "tube jam"},
        {{0x53, 0x1A}, "coin 3 to its tube (26 in it)"},
        {{0x42, 0x05, 0x0C}, "coin 2 to the cash box, coin jam"},
        {{0x71, 0x09, 0x21}, "coin 1 returned, 1 slug"},
        {{0xA3, 0x11}, "2 x coin 3 paid out by hand (17 in it)"},
        {{0x0E}, "status code MDB does not define (0x0E)"},
        {{0x02, 0x1B, 0x00}, "payout busy, unreadable byte 0x1B, rest dropped"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(changerPollMeaning(c.reply), c.meaning);
}

// The hold lasts 1000 us and its end is exclusive: at 999 the jam is still reported, at 1000 it is
// gone. A new condition starts its own time, so one that came at 900 is still there at 1500. What
// is repeated is the error bit with its code; the manual dispense that arrived in the same record
// appears once, as repeating it would report coins twice.
TEST(ChangerPoll, AConditionStaysInTheRecordsForItsHoldTime) {
    // Status is a signed field while the masks are unsigned, hence the cast here and the one back
    // in the comparison.
    const auto record = [](uint32_t status, int error = 0) {
        ChangerPollRecord r;
        r.poll.Status = static_cast<int32_t>(status);
        r.poll.ErrorCode = error;
        return r;
    };
    // The status and error of a step are what the record holds after apply(), not what went in.
    // The times within a case must not run backwards.
    struct Step {
        uint64_t atUs;
        ChangerPollRecord in;
        uint32_t status; // what goes out
        int error;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a jam stays until its time is up",
         {{0, record(uint32_t{CHG_STATUS_ERROR}, MDB_ERR_TUBE_JAM), uint32_t{CHG_STATUS_ERROR},
           MDB_ERR_TUBE_JAM},
          {500, record(0), uint32_t{CHG_STATUS_ERROR}, MDB_ERR_TUBE_JAM},
          {999, record(0), uint32_t{CHG_STATUS_ERROR}, MDB_ERR_TUBE_JAM},
          {1000, record(0), 0, 0},
          {1001, record(0), 0, 0}}},
        {"news ends the hold",
         {{0,
           record(uint32_t{CHG_STATUS_ERROR} | uint32_t{CHG_STATUS_MANUAL_DISPENSED},
                  MDB_ERR_COIN_JAM),
           uint32_t{CHG_STATUS_ERROR} | uint32_t{CHG_STATUS_MANUAL_DISPENSED}, MDB_ERR_COIN_JAM},
          {10, record(0), uint32_t{CHG_STATUS_ERROR}, MDB_ERR_COIN_JAM},
          {20, record(uint32_t{CHG_STATUS_COIN_ACCEPTED}), uint32_t{CHG_STATUS_COIN_ACCEPTED}, 0},
          {30, record(0), 0, 0}}},
        {"a newer condition replaces the held one",
         {{0, record(uint32_t{CHG_STATUS_ERROR}, MDB_ERR_TUBE_JAM), uint32_t{CHG_STATUS_ERROR},
           MDB_ERR_TUBE_JAM},
          {900, record(uint32_t{CHG_STATUS_ERROR}, MDB_ERR_NO_CREDIT), uint32_t{CHG_STATUS_ERROR},
           MDB_ERR_NO_CREDIT},
          {1500, record(0), uint32_t{CHG_STATUS_ERROR}, MDB_ERR_NO_CREDIT}}},
        {"other errors are not held: they come again while they last",
         {{0, record(uint32_t{CHG_STATUS_ERROR}, MDB_ERR_PROTOCOL), uint32_t{CHG_STATUS_ERROR},
           MDB_ERR_PROTOCOL},
          {10, record(0), 0, 0},
          {20, record(uint32_t{CHG_STATUS_NO_RESPONSE}), uint32_t{CHG_STATUS_NO_RESPONSE}, 0},
          {30, record(0), 0, 0}}},
    };
    for (const auto& c : cases) {
        // A new hold for each case, so that a condition still held at the end of one does not leak
        // into the next; the steps of one case share it on purpose.
        ChangerConditionHold hold(1000);
        for (const Step& s : c.steps) {
            // apply() changes the record in place, so it gets a copy and the table stays as
            // written.
            ChangerPollRecord r = s.in;
            hold.apply(r, s.atUs);
            EXPECT_EQ(static_cast<uint32_t>(r.poll.Status), s.status) << c.name << " at " << s.atUs;
            EXPECT_EQ(r.poll.ErrorCode, s.error) << c.name << " at " << s.atUs;
        }
    }
}

// Events gather in one record until they would collide. That happens when a bit is already set,
// when a second event needs the coin type and tube count, or when a second error code would
// replace the first. So lead, reject, lead become two records: lead with reject, then lead alone.
TEST(ChangerPoll, OneReplyFoldsIntoAsFewRecordsAsTheWindowCanRead) {
    // A coin type of -1 marks an event without a coin, which leaves the record's coin fields free
    // for a later one. The last case relies on this: the coin joins the escrow request.
    struct Add {
        uint32_t bit;
        int coinType;
        int tubeCount;
        int error;
    };
    // A record without a coin shows type 0, which is also a real coin type. Its status bits have
    // to be read first to know whether the type means anything.
    struct Record {
        uint32_t status;
        int coinType;
        int tubeCount;
        int error;
    };
    const struct {
        const char* name;
        std::vector<Add> adds;
        std::vector<Record> records;
    } cases[] = {
        {"coin and busy share a record",
         {{uint32_t{CHG_STATUS_COIN_ACCEPTED}, 2, 15, 0}, {uint32_t{CHG_STATUS_BUSY}, -1, 0, 0}},
         {{uint32_t{CHG_STATUS_COIN_ACCEPTED} | uint32_t{CHG_STATUS_BUSY}, 2, 15, 0}}},
        {"two coins need two records",
         {{uint32_t{CHG_STATUS_COIN_ACCEPTED}, 2, 15, 0},
          {uint32_t{CHG_STATUS_COIN_ACCEPTED}, 3, 7, 0}},
         {{uint32_t{CHG_STATUS_COIN_ACCEPTED}, 2, 15, 0},
          {uint32_t{CHG_STATUS_COIN_ACCEPTED}, 3, 7, 0}}},
        {"a manual dispense after a coin carries its own type",
         {{uint32_t{CHG_STATUS_COIN_ACCEPTED}, 1, 4, 0},
          {uint32_t{CHG_STATUS_MANUAL_DISPENSED}, 5, 9, 0}},
         {{uint32_t{CHG_STATUS_COIN_ACCEPTED}, 1, 4, 0},
          {uint32_t{CHG_STATUS_MANUAL_DISPENSED}, 5, 9, 0}}},
        {"the same status twice comes twice",
         {{uint32_t{CHG_STATUS_LEAD}, -1, 0, 0},
          {uint32_t{CHG_STATUS_REJECT}, -1, 0, 0},
          {uint32_t{CHG_STATUS_LEAD}, -1, 0, 0}},
         {{uint32_t{CHG_STATUS_LEAD} | uint32_t{CHG_STATUS_REJECT}, 0, 0, 0},
          {uint32_t{CHG_STATUS_LEAD}, 0, 0, 0}}},
        {"two errors keep both codes",
         {{uint32_t{CHG_STATUS_ERROR}, -1, 0, MDB_ERR_TUBE_JAM},
          {uint32_t{CHG_STATUS_ERROR}, -1, 0, MDB_ERR_PROTOCOL}},
         {{uint32_t{CHG_STATUS_ERROR}, 0, 0, MDB_ERR_TUBE_JAM},
          {uint32_t{CHG_STATUS_ERROR}, 0, 0, MDB_ERR_PROTOCOL}}},
        {"a coin after a status joins it",
         {{uint32_t{CHG_STATUS_ESCROW_RETURN}, -1, 0, 0},
          {uint32_t{CHG_STATUS_COIN_ACCEPTED}, 0, 1, 0}},
         {{uint32_t{CHG_STATUS_ESCROW_RETURN} | uint32_t{CHG_STATUS_COIN_ACCEPTED}, 0, 1, 0}}},
    };
    for (const auto& c : cases) {
        ChangerRecordBuilder b;
        // The detail text is passed along with an error code and is empty otherwise.
        for (const Add& a : c.adds)
            b.add(a.bit, a.coinType, a.tubeCount, a.error, a.error ? "detail" : "");
        const std::vector<ChangerPollRecord> got = b.take();
        ASSERT_EQ(got.size(), c.records.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(static_cast<uint32_t>(got[i].poll.Status), c.records[i].status) << c.name;
            EXPECT_EQ(got[i].poll.CoinType, c.records[i].coinType) << c.name;
            EXPECT_EQ(got[i].poll.TubeCount, c.records[i].tubeCount) << c.name;
            EXPECT_EQ(got[i].poll.ErrorCode, c.records[i].error) << c.name;
        }
        EXPECT_TRUE(b.take().empty()) << c.name; // taken means gone
    }
}

} // namespace
