#pragma once

#include "Ravlok32.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravlok::devices {

// What a reader's message is, one per MDB message code.
enum class ReaderMessageKind {
    JustReset,
    Config,
    Display,
    BeginSession,
    SessionCancel,
    VendApproved,
    VendDenied,
    EndSession,
    Cancelled,
    PeripheralId,
    Malfunction,
    OutOfSequence,
    RevalueApproved,
    RevalueDenied,
    RevalueLimit,
    UserFile,
    TimeRequest,
    DataEntryRequest,
    DataEntryCancel,
    FileTransfer,
    Diagnostic,
    Unknown, // a code MDB does not define, or a message cut short: the rest of the reply
};

// How long the messages are: it depends on the level both sides work at and on the size of the
// display the master offered (DISPLAY REQUEST carries exactly columns x rows characters).
struct ReaderFormat {
    int level = 1;
    int displayBytes = 0;
};

// One message of a reply, decoded.
struct ReaderMessage {
    ReaderMessageKind kind = ReaderMessageKind::Unknown;
    uint32_t status = 0;        // TCashlessPoll.Status bit
    std::vector<uint8_t> bytes; // the message, its code first
    uint32_t value = 0;         // funds (BEGIN SESSION), amount (VEND APPROVED), limit (0F)
    int readerError = 0;        // MALFUNCTION: Z2
    int readerState = 0;        // COMMAND OUT OF SEQUENCE at level 2/3: Z2
};

// The name a message goes by in texts ("VEND APPROVED").
std::string_view readerMessageName(ReaderMessageKind kind);

// A POLL reply, or the direct answer to a command, split into its messages in the order they
// came. Every message has a length fixed by its code and the format; a reply may hold several.
std::vector<ReaderMessage> decodeReaderReply(std::span<const uint8_t> reply, ReaderFormat format);

// The messages of a POLL reply in words, for the trace: "VEND APPROVED 30, END SESSION". The
// trace does not know the working level: the highest one under which every message has its
// length is taken. Amounts are in the reader's steps (its scale is not known there either).
std::string cashlessPollMeaning(std::span<const uint8_t> reply);

} // namespace ravlok::devices
