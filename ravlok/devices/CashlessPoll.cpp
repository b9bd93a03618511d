/*
 * Splits a cashless reader's reply into its messages and names them for the trace. A reply has no
 * separators: the code byte of each message selects a rule in kRules, the rule and the reader's
 * format give its length, and the next message starts right after it. One wrong length therefore
 * misplaces everything that follows. Decoding stops at the first code or length that does not fit
 * and keeps the remaining bytes as one Unknown message. No state is kept between calls, so the
 * caller supplies the level and display size each time.
 */
#include "devices/CashlessPoll.h"

#include "devices/Bytes.h"

#include <algorithm>
#include <array>

namespace ravlok::devices {
namespace {

// The length of a message: fixed (level 1, and level 2/3 where it grows), or taken from the
// message itself.
enum class Length { Fixed, Display, UserFile, RestOfReply };

// Both lengths include the code byte. For Display and UserFile the length comes from elsewhere and
// these two numbers are not used; for RestOfReply level1 is the minimum.
struct MessageRule {
    uint8_t code;
    ReaderMessageKind kind;
    uint32_t status;
    Length length;
    uint8_t level1; // bytes with the code, at level 1
    uint8_t level2; // at level 2 and 3 (level 3 only for PERIPHERAL ID's option bits)
    std::string_view name;
};

// Also the status of messages that are recognised but have no status bit of their own, such as
// USER FILE DATA. Use the kind, not this bit, to tell whether decoding failed.
constexpr uint32_t kUnknownBit = CSL_STATUS_UNKNOWN;

// The one table from reader message codes to lengths, status bits and names.
constexpr std::array<MessageRule, 25> kRules{{
    {0x00, ReaderMessageKind::JustReset, CSL_STATUS_JUST_RESET, Length::Fixed, 1, 1, "JUST RESET"},
    {0x01, ReaderMessageKind::Config, CSL_STATUS_CONFIG, Length::Fixed, 8, 8, "READER CONFIG DATA"},
    {0x02, ReaderMessageKind::Display, CSL_STATUS_DISPLAY, Length::Display, 2, 2,
     "DISPLAY REQUEST"},
    {0x03, ReaderMessageKind::BeginSession, CSL_STATUS_BEGIN_SESSION, Length::Fixed, 3, 10,
     "BEGIN SESSION"},
    {0x04, ReaderMessageKind::SessionCancel, CSL_STATUS_SESSION_CANCEL, Length::Fixed, 1, 1,
     "SESSION CANCEL REQUEST"},
    {0x05, ReaderMessageKind::VendApproved, CSL_STATUS_VEND_APPROVED, Length::Fixed, 3, 3,
     "VEND APPROVED"},
    {0x06, ReaderMessageKind::VendDenied, CSL_STATUS_VEND_DENIED, Length::Fixed, 1, 1,
     "VEND DENIED"},
    {0x07, ReaderMessageKind::EndSession, CSL_STATUS_END_SESSION, Length::Fixed, 1, 1,
     "END SESSION"},
    {0x08, ReaderMessageKind::Cancelled, CSL_STATUS_CANCELLED, Length::Fixed, 1, 1, "CANCELLED"},
    {0x09, ReaderMessageKind::PeripheralId, CSL_STATUS_PERIPHERAL_ID, Length::Fixed, 30, 30,
     "PERIPHERAL ID"},
    {0x0A, ReaderMessageKind::Malfunction, CSL_STATUS_MALFUNCTION, Length::Fixed, 2, 2,
     "MALFUNCTION/ERROR"},
    {0x0B, ReaderMessageKind::OutOfSequence, CSL_STATUS_OUT_OF_SEQUENCE, Length::Fixed, 1, 2,
     "COMMAND OUT OF SEQUENCE"},
    {0x0D, ReaderMessageKind::RevalueApproved, CSL_STATUS_REVALUE_APPROVED, Length::Fixed, 1, 1,
     "REVALUE APPROVED"},
    {0x0E, ReaderMessageKind::RevalueDenied, CSL_STATUS_REVALUE_DENIED, Length::Fixed, 1, 1,
     "REVALUE DENIED"},
    {0x0F, ReaderMessageKind::RevalueLimit, CSL_STATUS_REVALUE_LIMIT, Length::Fixed, 3, 3,
     "REVALUE LIMIT AMOUNT"},
    {0x10, ReaderMessageKind::UserFile, kUnknownBit, Length::UserFile, 3, 3, "USER FILE DATA"},
    {0x11, ReaderMessageKind::TimeRequest, CSL_STATUS_TIME_REQUEST, Length::Fixed, 1, 1,
     "TIME/DATE REQUEST"},
    {0x12, ReaderMessageKind::DataEntryRequest, kUnknownBit, Length::Fixed, 2, 2,
     "DATA ENTRY REQUEST"},
    {0x13, ReaderMessageKind::DataEntryCancel, kUnknownBit, Length::Fixed, 1, 1,
     "DATA ENTRY CANCEL"},
    {0x1B, ReaderMessageKind::FileTransfer, kUnknownBit, Length::Fixed, 6, 6, "FTL REQ TO RCV"},
    {0x1C, ReaderMessageKind::FileTransfer, kUnknownBit, Length::Fixed, 4, 4, "FTL RETRY/DENY"},
    {0x1D, ReaderMessageKind::FileTransfer, kUnknownBit, Length::RestOfReply, 3, 3,
     "FTL SEND BLOCK"},
    {0x1E, ReaderMessageKind::FileTransfer, kUnknownBit, Length::Fixed, 3, 3, "FTL OK TO SEND"},
    {0x1F, ReaderMessageKind::FileTransfer, kUnknownBit, Length::Fixed, 6, 6, "FTL REQ TO SEND"},
    {0xFF, ReaderMessageKind::Diagnostic, kUnknownBit, Length::RestOfReply, 1, 1,
     "DIAGNOSTIC RESPONSE"},
}};

constexpr size_t kIdentityOptions = 4; // PERIPHERAL ID's option bits at level 3

// Returns null for a code without a rule, such as 0x0C, which ends the decoding of that reply.
const MessageRule* ruleFor(uint8_t code) {
    for (const MessageRule& r : kRules)
        if (r.code == code)
            return &r;
    return nullptr;
}

// The length of the message at the start of rest; 0 when it cannot be told.
size_t lengthOf(const MessageRule& r, std::span<const uint8_t> rest, ReaderFormat f) {
    switch (r.length) {
    case Length::RestOfReply:
        // Nothing can follow such a message, since it takes all the bytes that are left.
        return rest.size() >= r.level1 ? rest.size() : 0;
    case Length::Display:
        return static_cast<size_t>(2 + f.displayBytes);
    case Length::UserFile:
        // The third byte counts the data bytes after it: 10 01 05 needs 3 + 5 = 8 bytes. Without
        // that byte the length cannot be told.
        return rest.size() >= 3 ? 3u + rest[2] : 0;
    case Length::Fixed:
        break;
    }
    // The level matters for the split: 0B 07 is one message at level 2, where the second byte is
    // the reader's state, but COMMAND OUT OF SEQUENCE and then END SESSION at level 1.
    size_t n = f.level >= 2 ? r.level2 : r.level1;
    if (r.kind == ReaderMessageKind::PeripheralId && f.level >= 3)
        n += kIdentityOptions;
    // A message sized for the higher level that is cut short where the shorter form ends, as
    // the last one of its reply: a reader that uses the level 1 form. Take that.
    if (rest.size() < n && rest.size() == r.level1)
        n = r.level1;
    if (rest.size() < n && r.kind == ReaderMessageKind::PeripheralId && rest.size() == r.level2)
        n = r.level2;
    // May still be more than rest holds; decodeReaderReply compares the two before it takes any
    // bytes.
    return n;
}

// Call this only after the bytes are assigned. The table gives the amount messages 3 bytes and
// MALFUNCTION 2, so those reads need no check of their own.
void fillValues(ReaderMessage& m) {
    const std::span<const uint8_t> b = m.bytes;
    switch (m.kind) {
    case ReaderMessageKind::BeginSession:
    case ReaderMessageKind::VendApproved:
    case ReaderMessageKind::RevalueLimit:
        m.value = word(b, 1);
        break;
    case ReaderMessageKind::Malfunction:
        m.readerError = b[1];
        break;
    case ReaderMessageKind::OutOfSequence:
        // The level 1 form is the code alone, so the state byte may be missing and then reads as
        // 0.
        m.readerState = b.size() > 1 ? b[1] : 0;
        break;
    default:
        break;
    }
}

} // namespace

// Several codes share the kind FileTransfer, so it gets a common name instead of that of the first
// rule found.
std::string_view readerMessageName(ReaderMessageKind kind) {
    for (const MessageRule& r : kRules)
        if (r.kind == kind)
            return r.kind == ReaderMessageKind::FileTransfer ? "FILE TRANSPORT" : r.name;
    return "unknown message";
}

std::vector<ReaderMessage> decodeReaderReply(std::span<const uint8_t> reply, ReaderFormat format) {
    std::vector<ReaderMessage> out;
    size_t at = 0;
    while (at < reply.size()) {
        const std::span<const uint8_t> rest = reply.subspan(at);
        const MessageRule* rule = ruleFor(rest[0]);
        const size_t n = rule ? lengthOf(*rule, rest, format) : 0;
        ReaderMessage m;
        // The length is checked before any byte is copied. Every accepted message is at least one
        // byte long, so the loop always moves forward.
        if (!rule || n == 0 || n > rest.size()) {
            // Nothing after an unknown code or a message cut short can be placed.
            m.kind = ReaderMessageKind::Unknown;
            m.status = kUnknownBit;
            // rest has at least one byte here, so an Unknown message from this function always has
            // a bytes[0] to report.
            m.bytes.assign(rest.begin(), rest.end());
            out.push_back(std::move(m));
            break;
        }
        m.kind = rule->kind;
        m.status = rule->status;
        m.bytes.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
        fillValues(m);
        out.push_back(std::move(m));
        at += n;
    }
    return out;
}

// Tries the levels downwards until one reads the reply without an Unknown message; otherwise the
// level 1 reading is used. 05 00 96 becomes "VEND APPROVED 150".
std::string cashlessPollMeaning(std::span<const uint8_t> reply) {
    std::vector<ReaderMessage> messages;
    for (int level = 3; level >= 1; --level) {
        messages = decodeReaderReply(reply, {level, 0});
        const bool whole = std::none_of(messages.begin(), messages.end(), [](const auto& m) {
            return m.kind == ReaderMessageKind::Unknown;
        });
        if (whole)
            break;
    }
    std::string out;
    for (const ReaderMessage& m : messages) {
        if (!out.empty())
            out += ", ";
        out += m.kind == ReaderMessageKind::Unknown ? "unknown " + hexByte(m.bytes[0])
                                                    : std::string(readerMessageName(m.kind));
        switch (m.kind) {
        case ReaderMessageKind::BeginSession:
        case ReaderMessageKind::VendApproved:
        case ReaderMessageKind::RevalueLimit:
            // FFFF is the mark for an amount that is not known, so it is shown as it is and not as
            // 65535.
            out += m.value == 0xFFFF ? " FFFF" : " " + std::to_string(m.value);
            break;
        case ReaderMessageKind::Malfunction:
            out += " " + hexByte(static_cast<unsigned>(m.readerError));
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace ravlok::devices
