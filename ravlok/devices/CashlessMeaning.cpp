// The cashless readers' commands and messages in words, for the trace, in the words the other
// kinds use: "begin session, funds 200 x scale", "vend approved, 150 x scale". Amounts are in
// the reader's scale units, as on the bus.
#include "devices/Bytes.h"
#include "devices/CashlessPoll.h"
#include "devices/FrameMeaning.h"

#include <algorithm>
#include <cstdio>

namespace ravlok::devices {
namespace {

constexpr uint8_t kSetup = 1;
constexpr uint8_t kVend = 3;
constexpr uint8_t kRevalue = 5;
constexpr uint8_t kExpansion = 7;

// FFFF stands for an amount that is not known, so it must not be printed as 65535.
std::string scaled(uint16_t v) {
    return v == 0xFFFF ? std::string("not known") : std::to_string(v) + " x scale";
}

// Bits outside the table are left out of the text; 0x09 gives "refunds, cash sale", and "none"
// means that none of the four known bits is set.
std::string optionsText(uint8_t options) {
    std::string out;
    const std::pair<uint8_t, const char*> kOptions[] = {
        {0x01, "refunds"}, {0x02, "multivend"}, {0x04, "own display"}, {0x08, "cash sale"}};
    for (const auto& [bit, text] : kOptions)
        if (options & bit)
            out += (out.empty() ? "" : ", ") + std::string(text);
    return out.empty() ? "none" : out;
}

// Indexes the bytes without checking, because decodeReaderReply gives a message its kind only when
// all the bytes of its length are there. A shorter length in that table would make the reads here
// run past the end.
std::string messageMeaning(const ReaderMessage& m) {
    const std::span<const uint8_t> b = m.bytes;
    switch (m.kind) {
    case ReaderMessageKind::JustReset:
        return "just reset";
    case ReaderMessageKind::Config: {
        char country[8];
        // The country code is shown as its four hex digits, so the bytes 18 40 read as "1840" and
        // not as a decimal number.
        std::snprintf(country, sizeof country, "%04X", word(b, 2));
        return "reader config: level " + std::to_string(b[1]) + ", country " + country +
               ", scale " + std::to_string(b[4]) + ", " + std::to_string(b[5]) +
               " decimals, response " + std::to_string(b[6]) + " s, options " + optionsText(b[7]);
    }
    case ReaderMessageKind::Display:
        return "display request";
    case ReaderMessageKind::BeginSession:
        return "begin session, funds " + scaled(static_cast<uint16_t>(m.value));
    case ReaderMessageKind::SessionCancel:
        return "session cancel request";
    case ReaderMessageKind::VendApproved:
        return "vend approved, " + scaled(static_cast<uint16_t>(m.value));
    case ReaderMessageKind::VendDenied:
        return "vend denied";
    case ReaderMessageKind::EndSession:
        return "end session";
    case ReaderMessageKind::Cancelled:
        return "cancelled";
    case ReaderMessageKind::PeripheralId:
        // The fields follow the message code at byte 0: 3 bytes, then 12, then 12, then two
        // version bytes at 28 and 29. Option bytes that may follow at level 3 are not shown.
        return "peripheral ID: " + fieldText(b.subspan(1, 3)) + ", serial " +
               fieldText(b.subspan(4, 12)) + ", model " + fieldText(b.subspan(16, 12)) +
               ", version " + bcdVersion(b[28], b[29]);
    case ReaderMessageKind::Malfunction:
        return "malfunction, error " + hexByte(static_cast<unsigned>(m.readerError));
    case ReaderMessageKind::OutOfSequence:
        return "command out of sequence";
    case ReaderMessageKind::RevalueApproved:
        return "revalue approved";
    case ReaderMessageKind::RevalueDenied:
        return "revalue denied";
    case ReaderMessageKind::RevalueLimit:
        return "revalue limit " + scaled(static_cast<uint16_t>(m.value));
    case ReaderMessageKind::UserFile:
        return "user file data";
    case ReaderMessageKind::TimeRequest:
        return "time/date request";
    case ReaderMessageKind::DataEntryRequest:
        return "data entry request";
    case ReaderMessageKind::DataEntryCancel:
        return "data entry cancel";
    case ReaderMessageKind::FileTransfer:
        return "file transport";
    case ReaderMessageKind::Diagnostic:
        return "diagnostics response";
    case ReaderMessageKind::Unknown:
        break;
    }
    // An Unknown message holds the whole undecoded remainder of the reply; its first byte is the
    // code that could not be placed or whose message was cut short.
    return "unknown message " + hexByte(b.empty() ? 0 : b[0]) + ", rest dropped";
}

} // namespace

// Gives the data of a command in words, or an empty string when the command has no data worded
// here or is too short for it. Each branch checks the size before it reads its fields.
std::string cashlessRequestMeaning(std::span<const uint8_t> q) {
    if (q.size() < 2)
        return {};
    // The low three bits are the command and the upper bits the reader's address, so the same
    // tests serve readers at different addresses: 0x13 and 0x63 both give 3, VEND.
    const uint8_t offset = q[0] & 0x07;
    const uint8_t sub = q[1];
    // A zero in either display size counts as no display. 11 00 03 10 02 reads as "master level 3,
    // display 16 x 2".
    if (offset == kSetup && sub == 0x00 && q.size() >= 5)
        return "master level " + std::to_string(q[2]) +
               (q[3] && q[4] ? ", display " + std::to_string(q[3]) + " x " + std::to_string(q[4])
                             : std::string(", no display"));
    // The maximum price comes first on the bus, so the fields are read in reverse to print the
    // range upwards: 11 01 00 C8 00 32 gives "prices from 50 x scale to 200 x scale".
    if (offset == kSetup && sub == 0x01 && q.size() >= 6)
        return "prices from " + scaled(word(q, 4)) + " to " + scaled(word(q, 2));
    // These three sub-commands share one layout, price and then item, each two bytes: 13 00 00 96
    // 00 07 is price 150, item 7.
    if (offset == kVend && (sub == 0x00 || sub == 0x05 || sub == 0x06) && q.size() >= 6)
        return "price " + scaled(word(q, 2)) + ", item " + std::to_string(word(q, 4));
    if (offset == kVend && sub == 0x02 && q.size() >= 4)
        return "item " + std::to_string(word(q, 2));
    if (offset == kRevalue && sub == 0x00 && q.size() >= 4)
        return "amount " + scaled(word(q, 2));
    if (offset == kExpansion && sub == 0x04 && q.size() >= 6) {
        char bits[16];
        std::snprintf(bits, sizeof bits, "%02X%02X%02X%02X", q[2], q[3], q[4], q[5]);
        return std::string("options ") + bits;
    }
    return {};
}

// Every reply of a reader is one or more of its messages, whatever the command: it may answer
// a command directly or on a later POLL. The level that reads the whole reply counts.
std::string cashlessReplyMeaning(std::span<const uint8_t>, std::span<const uint8_t> r) {
    std::vector<ReaderMessage> messages;
    // The reader's level is not known here, so the highest is tried first. 03 00 C8 04 fails at
    // levels 3 and 2, where BEGIN SESSION needs 10 bytes, but level 1 reads 3 bytes and then a
    // session cancel request. If no level fits, the level 1 result stays, with its Unknown message
    // at the end. An empty reply gives no messages and so an empty text.
    for (int level = 3; level >= 1; --level) {
        messages = decodeReaderReply(r, {level, 0});
        if (std::none_of(messages.begin(), messages.end(),
                         [](const auto& m) { return m.kind == ReaderMessageKind::Unknown; }))
            break;
    }
    std::string out;
    for (const ReaderMessage& m : messages)
        out += (out.empty() ? "" : "; ") + messageMeaning(m);
    return out;
}

} // namespace ravlok::devices
